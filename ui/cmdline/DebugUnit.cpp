#include "ui/cmdline/DebugUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ScannerText.h"
#include "ui/common/Anchors.h"
#include "ui/common/Beep.h"
#include "ui/common/ErrorBox.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QValidator>

namespace {

const QSize DesignSize{588, 389};
constexpr int Panel1Height = 32;

// Lines dropped from the top at once when the log is full. Taking away the first line makes the
// document move every line below it, which costs as much as the log is long; a tenth at a time
// makes that a rare cost instead of one on every line.
constexpr int LogDropCount = TDebugFrame::LogLineLimit / 10;

// A command is one line of printable ASCII, as the scanner receives it: a line break would send
// a second command under the first's log line, and any other character would reach the wire as
// something else. Text with such a character is refused whole, never changed.
class TCommandValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        for (const QChar c : std::as_const(input)) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

QTextCharFormat LineFormat(const QColor& color, TFontStyles style)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontWeight(style.testFlag(TFontStyle::fsBold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.testFlag(TFontStyle::fsItalic));
    format.setFontUnderline(style.testFlag(TFontStyle::fsUnderline));
    format.setFontStrikeOut(style.testFlag(TFontStyle::fsStrikeOut));
    return format;
}

} // namespace

TDebugFrame::TDebugFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("DebugFrame"));
    resize(DesignSize);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(Panel1Height);
    Panel1->resize(DesignSize.width(), Panel1Height);

    CMDEdit = new QLineEdit(Panel1);
    CMDEdit->setObjectName(QStringLiteral("CMDEdit"));
    CMDEdit->setGeometry(8, 2, 489, 21);
    CMDEdit->setValidator(new TCommandValidator(CMDEdit));
    connect(CMDEdit, &QLineEdit::inputRejected, this, [] { DefaultBeep(); });
    CMDEdit->installEventFilter(this);
    // What the user types is the newest line of the history, below every command sent.
    connect(CMDEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        HistoryAt = History.size();
        Draft = text;
    });
    Anchor(CMDEdit, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, Panel1->size());

    SendButton = new QPushButton(QStringLiteral("&Send"), Panel1);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setGeometry(504, 0, 75, 25);
    SendButton->setDefault(true);
    Anchor(SendButton, Qt::TopEdge | Qt::RightEdge, Panel1->size());

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    CommLogMemo = new QTextEdit(Panel2);
    CommLogMemo->setObjectName(QStringLiteral("CommLogMemo"));
    CommLogMemo->setReadOnly(true);
    CommLogMemo->setAcceptRichText(false);
    CommLogMemo->setUndoRedoEnabled(false);
    // The lines' colours are fixed, red and black: they go on white under any theme.
    QPalette paper = CommLogMemo->palette();
    paper.setColor(QPalette::Base, Qt::white);
    paper.setColor(QPalette::Text, Qt::black);
    CommLogMemo->setPalette(paper);
    CommLogMemo->setLineWrapMode(QTextEdit::NoWrap);
    CommLogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommLogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // LogLine drops old lines before the document's own limit is reached; the limit stays as the
    // document's guarantee that it never holds more.
    CommLogMemo->document()->setMaximumBlockCount(LogLineLimit);
    CommLogMemo->installEventFilter(this);
    CommLogMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(CommLogMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        LogMenu(at)->popup(CommLogMemo->viewport()->mapToGlobal(at));
    });

    auto* border = new QVBoxLayout(Panel2);
    border->setContentsMargins(10, 10, 10, 10);
    border->addWidget(CommLogMemo);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel1);

    setTabOrder(CMDEdit, SendButton);
    setTabOrder(SendButton, CommLogMemo);
    setFocusProxy(CMDEdit);

    connect(SendButton, &QPushButton::clicked, this, &TDebugFrame::SendButtonClick);
}

void TDebugFrame::AttachScanner(TBC780XLT* scanner)
{
    Scanner = scanner;
    CommLogMemo->clear();
    LogStarted = false;
    CMDEdit->setText(QString());
}

void TDebugFrame::DropOldestLines()
{
    QTextCursor cursor(CommLogMemo->document());
    // An edit of its own: together with the append, the document would lay out every line anew.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, LogDropCount);
    // The line that becomes the first keeps its format, also when it is empty.
    const QTextCharFormat firstKept = cursor.blockCharFormat();
    cursor.removeSelectedText();
    cursor.setBlockCharFormat(firstKept);
    cursor.endEditBlock();
}

void TDebugFrame::LogLine(const QByteArray& text, const QColor& color, TFontStyles style)
{
    if (LogStarted && CommLogMemo->document()->blockCount() >= LogLineLimit) {
        DropOldestLines();
    }
    const QTextCharFormat format = LineFormat(color, style);
    QTextCursor cursor(CommLogMemo->document());
    cursor.movePosition(QTextCursor::End);
    // Inserted as plain text with its own format: the scanner's text is never read as markup, and
    // the earlier lines keep their colours.
    cursor.beginEditBlock();
    if (LogStarted) {
        cursor.insertBlock(QTextBlockFormat(), format);
    } else {
        cursor.setBlockCharFormat(format);
        LogStarted = true;
    }
    // A log line is one block: a line break inside the text would start another one.
    cursor.insertText(OneLineText(text), format);
    cursor.endEditBlock();
    // The view follows the newest line, from its start. The cursor is left there without a
    // selection: a highlighted line would hide the colour it was just given.
    cursor.movePosition(QTextCursor::StartOfBlock);
    CommLogMemo->setTextCursor(cursor);
    CommLogMemo->ensureCursorVisible();
}

void TDebugFrame::SendButtonClick()
{
    Guarded([this] {
        if (!Scanner) {
            return;
        }
        const QString typed = CMDEdit->text();
        const QByteArray command = typed.toLatin1();
        RememberCommand(typed);
        // Kept and selected: Enter sends it again, typing replaces it.
        CMDEdit->setFocus();
        CMDEdit->selectAll();
        TBC780XLT* link = Scanner;
        // A click while another exchange waits does not nest inside it: the command goes out as
        // soon as the link is idle. The reply is only seen in the log, through the echo.
        link->RunWhenIdle([link, command] { link->Query(command, true); });
    });
}

namespace {

// Return or Enter with no modifier key held. The keypad flag is no key the user holds, and the
// Enter key does not always carry it.
bool IsEnter(const QKeyEvent* event)
{
    const bool enterKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    return enterKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void TDebugFrame::keyPressEvent(QKeyEvent* event)
{
    // The page is no dialog, so Enter as the default button is done here: an edit or button that
    // leaves Enter alone passes it up to the page.
    if (IsEnter(event)) {
        event->accept();
        SendButton->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool TDebugFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return QFrame::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // The log takes Enter for itself, so it never reaches the page.
    if (watched == CommLogMemo && IsEnter(key)) {
        event->accept();
        return true;
    }
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (watched == CMDEdit && plain && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        WalkHistory(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TDebugFrame::RememberCommand(const QString& command)
{
    // A command sent again in a row is one step of the history, and a bare return none.
    if (!command.isEmpty() && (History.isEmpty() || History.last() != command)) {
        History.append(command);
        if (History.size() > HistoryLimit) {
            History.removeFirst();
        }
    }
    HistoryAt = History.size();
    Draft = command;
}

void TDebugFrame::WalkHistory(int step)
{
    const auto entry = [this](qsizetype at) { return at < History.size() ? History[at] : Draft; };
    const QString shown = CMDEdit->text();
    if (HistoryAt == History.size()) {
        Draft = shown;
    }
    // Each step shows another text: one equal to what is shown is passed over.
    qsizetype at = HistoryAt + step;
    while (at >= 0 && at <= History.size() && entry(at) == shown) {
        at += step;
    }
    if (at < 0 || at > History.size()) {
        return;
    }
    HistoryAt = at;
    CMDEdit->setText(entry(at));
}

QMenu* TDebugFrame::LogMenu(const QPoint& at)
{
    QMenu* menu = CommLogMemo->createStandardContextMenu(at);
    menu->setParent(this, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    const bool empty = CommLogMemo->document()->isEmpty();
    QAction* clear = menu->addAction(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("ClearLogAction"));
    clear->setEnabled(!empty);
    connect(clear, &QAction::triggered, this, &TDebugFrame::ClearLog);
    QAction* save = menu->addAction(QStringLiteral("Save As\u2026"));
    save->setObjectName(QStringLiteral("SaveLogAction"));
    save->setEnabled(!empty);
    connect(save, &QAction::triggered, this, &TDebugFrame::SaveLogAs);
    return menu;
}

void TDebugFrame::ClearLog()
{
    CommLogMemo->clear();
    LogStarted = false;
}

void TDebugFrame::SaveLogAs()
{
    const QString name =
        QStringLiteral("quillfern-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    const QString folder = LogFolder.isEmpty() ? QDir::homePath() : LogFolder;
    auto* dialog = new QFileDialog(this, QStringLiteral("Save Log As"), QDir(folder).filePath(name),
                                   QStringLiteral("Text files (*.txt);;All files (*)"));
    dialog->setObjectName(QStringLiteral("SaveLogDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &TDebugFrame::SaveLog);
    dialog->open();
}

void TDebugFrame::SaveLog(const QString& path)
{
    QString text = CommLogMemo->toPlainText();
    if (!text.isEmpty()) {
        text += QLatin1Char('\n');
    }
    const QByteArray content = text.toUtf8();
    QSaveFile file(path);
    // The whole log or nothing: a file already there is replaced only by a complete one.
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit()) {
        LogFolder = QFileInfo(path).absolutePath();
        return;
    }
    ShowError(QStringLiteral("The command log could not be saved to \"%1\": %2. Nothing was "
                             "saved. Choose a folder that you may write to, on a disk with room, "
                             "and save again.")
                  .arg(path, file.errorString()));
}
