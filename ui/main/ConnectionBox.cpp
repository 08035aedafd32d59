/*
 * Builds the widgets of the connection group once and afterwards only rewrites their texts and
 * hides or shows rows. The constructor makes the labels and buttons, lays them out and fills them
 * from default facts. From then on Show redraws the traffic, port and state lines from one
 * complete set of facts, while ShowModelNote looks after its own row separately. The buttons get
 * no handlers here: the main window connects them. Long port and scanner names go through a label
 * that keeps the whole text and shortens it again at each resize.
 */
#include "ui/main/ConnectionBox.h"

#include "scanner/ScannerText.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps characters such as "<" in a value from being read as markup.
QLabel* ValueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* Button(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    // Keeps Enter from pressing the button if the group is ever placed in a dialog.
    button->setAutoDefault(false);
    return button;
}

// Leaves the date out for a moment of today: "14:05:09" today, the same with the locale's short
// date in front on another day. Today is judged when the text is made, so a text already shown
// stays as it is past midnight.
QString Since(const QDateTime& since)
{
    const QLocale locale;
    const QString time = since.time().toString(QStringLiteral("HH:mm:ss"));
    if (since.date() == QDate::currentDate()) {
        return time;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(since.date(), QLocale::ShortFormat), time);
}

// Groups the digits as the default locale does, so 12345 reads "12,345" in an English one.
QString Count(quint64 figure)
{
    return QLocale().toString(figure);
}

} // namespace

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // Whatever its text, the label takes the width that the layout gives it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString& text)
{
    // The whole text is kept apart from text(), which holds the shortened form; without it a label
    // made wider could not show more again.
    Full = text;
    setToolTip(text);
    Elide();
}

void TElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Setting the text here cannot start a round of resizes, because the layout ignores the
    // label's width hint.
    Elide();
}

// The middle of a stable name under /dev/serial/by-id/ is its least telling part.
void TElidedLabel::Elide()
{
    setText(fontMetrics().elidedText(Full, Qt::ElideMiddle, contentsRect().width()));
}

TConnectionBox::TConnectionBox(QWidget* parent) : QGroupBox(QStringLiteral("Connection"), parent)
{
    setObjectName(QStringLiteral("ConnectionBox"));
    PortLabel = new TElidedLabel(this);
    PortLabel->setObjectName(QStringLiteral("ConnectionPort"));
    RateLabel = ValueLabel(QStringLiteral("ConnectionRate"), this);
    ScannerLabel = new TElidedLabel(this);
    ScannerLabel->setObjectName(QStringLiteral("ConnectionScanner"));
    ModelNoteLabel = ValueLabel(QStringLiteral("ModelNoteLabel"), this);
    ModelNoteLabel->setWordWrap(true);
    ModelNoteLabel->hide();
    NotReadLabel = ValueLabel(QStringLiteral("ConnectionNotRead"), this);
    NotReadLabel->setWordWrap(true);
    ExchangesLabel = ValueLabel(QStringLiteral("ConnectionExchanges"), this);
    MissedLabel = ValueLabel(QStringLiteral("ConnectionMissed"), this);
    StrayLabel = ValueLabel(QStringLiteral("ConnectionStray"), this);
    StateLabel = ValueLabel(QStringLiteral("ConnectionState"), this);
    StateLabel->setWordWrap(true);

    ConnectButton = Button(QStringLiteral("ConnectButton"), QStringLiteral("Connect\u2026"),
                           QStringLiteral("Choose the port and connect to the scanner again "
                                          "(Ctrl+Shift+K)"),
                           this);
    ReportButton =
        Button(QStringLiteral("ReportButton"), QStringLiteral("Save Diagnostic Report\u2026"),
               QStringLiteral("Save the last events of the serial line, the versions "
                              "and the port's settings in a file, for a fault report"),
               this);
    AboutButton = Button(QStringLiteral("AboutButton"), QStringLiteral("About Quillfern"),
                         QStringLiteral("Version, licence and where the user guide is (F1)"), this);
    QuitButton = Button(QStringLiteral("QuitButton"), QStringLiteral("Quit"),
                        QStringLiteral("End Quillfern (Ctrl+Q)"), this);

    // Rows has no parent until addLayout below, so the labels are made as children of the box
    // itself.
    Rows = new QFormLayout;
    Rows->setContentsMargins(0, 0, 0, 0);
    Rows->setVerticalSpacing(2);
    const auto addRow = [this](const QString& caption, QLabel* value) {
        auto* label = new QLabel(caption, this);
        label->setTextFormat(Qt::PlainText);
        Rows->addRow(label, value);
    };
    addRow(QStringLiteral("Port"), PortLabel);
    addRow(QStringLiteral("Rate"), RateLabel);
    addRow(QStringLiteral("Scanner"), ScannerLabel);
    // Added without a caption, the note spans both columns.
    Rows->addRow(ModelNoteLabel);
    addRow(QStringLiteral("Not read"), NotReadLabel);
    addRow(QStringLiteral("Exchanges"), ExchangesLabel);
    addRow(QStringLiteral("No reply"), MissedLabel);
    addRow(QStringLiteral("Stray lines"), StrayLabel);
    ExchangesLabel->setToolTip(QStringLiteral("Commands sent and answered or waited for"));
    MissedLabel->setToolTip(QStringLiteral("Commands whose reply did not come within the wait"));
    StrayLabel->setToolTip(
        QStringLiteral("Lines dropped because they did not answer the command they followed"));

    auto* actions = new QGridLayout;
    actions->setContentsMargins(0, 4, 0, 0);
    actions->addWidget(ConnectButton, 0, 0);
    // The state takes the two columns beside Connect, above About and Quit, and wraps there when
    // it is long.
    actions->addWidget(StateLabel, 0, 1, 1, 2);
    actions->addWidget(ReportButton, 1, 0);
    actions->addWidget(AboutButton, 1, 1);
    actions->addWidget(QuitButton, 1, 2);
    actions->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(3);
    layout->addLayout(Rows);
    layout->addLayout(actions);

    // Must stay last: Show writes to the labels and hides the "Not read" row, which has to be in
    // Rows by then.
    Show({});
}

// Nothing is carried over from the call before: a field the caller leaves out shows its default,
// such as "0 baud" or "none answered".
void TConnectionBox::Show(const TConnectionFacts& facts)
{
    PortLabel->SetFullText(facts.Port);
    // The rate is written without digit grouping, 9600 as "9600 baud", unlike the counts below.
    RateLabel->setText(QStringLiteral("%1 baud").arg(facts.BaudRate));
    ScannerLabel->SetFullText(facts.Model.isEmpty() ? QStringLiteral("none answered")
                                                    : OneLineText(facts.Model));
    NotReadLabel->setText(facts.NotRead.join(QStringLiteral(", ")));
    // Hiding the row takes its caption away too; hiding the label alone would leave "Not read"
    // standing.
    Rows->setRowVisible(NotReadLabel, !facts.NotRead.isEmpty());
    ExchangesLabel->setText(Count(facts.Exchanges));
    MissedLabel->setText(Count(facts.MissedReplies));
    StrayLabel->setText(Count(facts.StrayLines));
    StateLabel->setText(StateText(facts.State, facts.Since));
}

// Show does not touch this row, so a note stays until the next call here; an empty one closes the
// row.
void TConnectionBox::ShowModelNote(const QString& note)
{
    ModelNoteLabel->setText(note);
    Rows->setRowVisible(ModelNoteLabel, !note.isEmpty());
}

QString TConnectionBox::StateText(TLineState state, const QDateTime& since)
{
    // The moment is used by three of the states and ignored by the others. There is no default
    // case, so a compiler can warn when a new state is not handled.
    switch (state) {
    case TLineState::NotConnected:
        // Leaves the switch for the text at the end, which also serves a value outside the
        // enumeration.
        break;
    case TLineState::Answering:
        return QStringLiteral("Answering");
    case TLineState::Refusing:
        return QStringLiteral("Answering, but refusing commands: is a menu open on the scanner?");
    case TLineState::NotAnswering:
        return QStringLiteral("Not answering since %1").arg(Since(since));
    case TLineState::PortGone:
        return QStringLiteral("Port gone since %1").arg(Since(since));
    case TLineState::AnotherDevice:
        return QStringLiteral("Another device on the port since %1").arg(Since(since));
    }
    return QStringLiteral("Not connected");
}
