#pragma once

// THitPlayer: plays the hits' recordings from the Activity page. Play (or Space, or a click on
// a row's recording) plays the selected hit's recording, or in the by-frequency view the latest
// of that frequency; Play from here plays the recordings of the hits that the list's filter
// takes, one after another, oldest to newest from the selected row; Stop; a position bar that
// also seeks. Save Recordings… copies the files of the hits that the filter takes into a folder,
// with the hits' CSV beside them naming each file. Both read the history's file on a reader's
// thread, all that the filter takes and not only the rows that the list has fetched.

#include <QFrame>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TActivityFrame;
class THistoryExport;
class THistoryReader;
class TRecorder;
struct THistoryExportResult;
class TRecordingColumn;
class TRecordingPlayer;

class THitPlayer : public QFrame {
    Q_OBJECT

public:
    // The frame's views and the recorder are not owned and must outlive the player.
    THitPlayer(TActivityFrame* frame, TRecordingColumn* column, TRecorder* recorder,
               QWidget* parent = nullptr);

    void PlayButtonClick();
    void PlayFromHereButtonClick();
    void StopButtonClick();
    // Offers a folder (without blocking) and saves into it.
    void SaveRecordingsButtonClick();
    // Copies the filtered hits' recordings into the folder and writes the CSV beside them; the
    // window stays live while it runs, and Stop saving ends it.
    void SaveRecordings(const QString& folder);
    bool Saving() const;

    // The recording of a row of the hits, as an absolute path; empty when it has none.
    QString RecordingOf(int hitRow) const;
    QString StatusText() const;

    QPushButton* PlayButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* PlayFromHereButton = nullptr;
    QPushButton* SaveRecordingsButton = nullptr;
    QPushButton* StopSavingButton = nullptr;
    QSlider* PositionBar = nullptr;
    QLabel* PositionLabel = nullptr;
    QLabel* StatusLine = nullptr;
    TRecordingPlayer* Player = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlayRow(int hitRow);
    // Plays from the history's file: the selected hit (or a frequency's latest) alone, or from
    // it to the newest that the filter takes.
    void PlayFromFile(bool fromHere);
    void ShowPosition();
    void SetStatus(const QString& text);
    void SavingFinished(const THistoryExportResult& result, const QString& folder);

    TActivityFrame* Frame = nullptr;
    TRecordingColumn* Column = nullptr;
    TRecorder* Recorder = nullptr;
    THistoryReader* Reader = nullptr;
    THistoryExport* Saver = nullptr;
    // Raised with each request to play: what an earlier one finds comes too late.
    quint64 PlayGeneration = 0;
    QString Status;
};
