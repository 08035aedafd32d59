#pragma once

// TDebugFrame: the "CMD Line" page, a raw command terminal with its coloured log of the traffic.

#include <QByteArray>
#include <QColor>
#include <QFlags>
#include <QFrame>
#include <QString>
#include <QStringList>

class QKeyEvent;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QTextEdit;
class TBC780XLT;

// The style attributes a log line can carry; those not in the set are switched off.
enum class TFontStyle {
    fsBold = 0x1,
    fsItalic = 0x2,
    fsUnderline = 0x4,
    fsStrikeOut = 0x8,
};
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// The "CMD Line" page: type any command, send it with echo, and read the echoed traffic in a
// coloured log (commands red and bold, received lines black). The page only sends; the main
// window routes the link's echo events into LogLine.
class TDebugFrame : public QFrame {
    Q_OBJECT

public:
    explicit TDebugFrame(QWidget* parent = nullptr);

    // Binds the page to the link (not owned), empties the log and the command edit.
    void AttachScanner(TBC780XLT* scanner);
    // Appends the text as the log's new last line; only that line takes the colour and style.
    void LogLine(const QByteArray& text, const QColor& color, TFontStyles style);
    void SendButtonClick();
    // Up and Down in the command edit: the commands sent in this run, older and newer, and after
    // the newest the text that was being typed.
    void WalkHistory(int step);
    // The log's context menu: the edit's own items, then "Clear" and "Save As…".
    QMenu* LogMenu(const QPoint& at);
    void ClearLog();
    void SaveLog(const QString& path);

    // The log keeps the newest lines up to this many; older ones are dropped from the top, a
    // tenth of the limit at a time, so a long session cannot grow the log without bound.
    static constexpr int LogLineLimit = 10000;
    // The commands kept for Up and Down; the oldest go first.
    static constexpr int HistoryLimit = 1000;

    QFrame* Panel1 = nullptr;
    QLineEdit* CMDEdit = nullptr;
    QPushButton* SendButton = nullptr;
    QFrame* Panel2 = nullptr;
    QTextEdit* CommLogMemo = nullptr;

    TBC780XLT* Scanner = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DropOldestLines();
    void RememberCommand(const QString& command);
    void SaveLogAs();

    bool LogStarted = false;
    QStringList History;
    // The place in History that the edit shows; History.size() for the text being typed, kept
    // in Draft while an older command is shown.
    qsizetype HistoryAt = 0;
    QString Draft;
    QString LogFolder;
};
