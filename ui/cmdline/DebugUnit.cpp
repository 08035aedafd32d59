#include "ui/cmdline/DebugUnit.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ScannerText.h"
#include "ui/common/Anchors.h"
#include "ui/common/Beep.h"
#include "ui/common/ErrorBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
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
        const QByteArray command = CMDEdit->text().toLatin1();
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
    // The log takes Enter for itself, so it never reaches the page.
    if (watched == CommLogMemo && event->type() == QEvent::KeyPress &&
        IsEnter(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
