#pragma once

// TConnectionBox: the "Connection" group on General Config. It shows the port and rate, the
// model that answered, what connecting did not read, whether the scanner answers, and the
// traffic's figures, and holds the buttons of the program's own actions: Connect…, Save
// Diagnostic Report…, About Quillfern and Quit. The window tells it what changed, as it happens.

#include <QByteArray>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QStringList>

class QFormLayout;
class QPushButton;

// Where the line stands. "Not connected" until a scanner has named its model.
enum class TLineState { NotConnected, Answering, Refusing, NotAnswering, PortGone, AnotherDevice };

struct TConnectionFacts {
    TLineState State = TLineState::NotConnected;
    // When the state began; only told for the states that last since a moment.
    QDateTime Since;
    // The port as the user knows it, and its rate.
    QString Port;
    qint32 BaudRate = 0;
    // The model that answered; empty when none did.
    QByteArray Model;
    // The readings of connecting that got no answer, as a sentence names them.
    QStringList NotRead;
    quint64 Exchanges = 0;
    quint64 MissedReplies = 0;
    quint64 StrayLines = 0;
};

// A one-line label that shows as much of its text as fits, with the middle left out, and the whole
// text in its tooltip: a port's stable name must not widen the window.
class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* parent = nullptr);
    void SetFullText(const QString& text);
    const QString& FullText() const { return Full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString Full;
};

class TConnectionBox : public QGroupBox {
    Q_OBJECT

public:
    explicit TConnectionBox(QWidget* parent = nullptr);

    void Show(const TConnectionFacts& facts);
    // The note beside the model, when another than the BC780XLT answered; empty: none.
    void ShowModelNote(const QString& note);

    // The state's line as the group shows it.
    static QString StateText(TLineState state, const QDateTime& since);

    TElidedLabel* PortLabel = nullptr;
    QLabel* RateLabel = nullptr;
    TElidedLabel* ScannerLabel = nullptr;
    QLabel* ModelNoteLabel = nullptr;
    QLabel* NotReadLabel = nullptr;
    QLabel* ExchangesLabel = nullptr;
    QLabel* MissedLabel = nullptr;
    QLabel* StrayLabel = nullptr;
    QLabel* StateLabel = nullptr;
    QPushButton* ConnectButton = nullptr;
    QPushButton* ReportButton = nullptr;
    QPushButton* AboutButton = nullptr;
    QPushButton* QuitButton = nullptr;

private:
    QFormLayout* Rows = nullptr;
};
