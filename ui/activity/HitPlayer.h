#pragma once

// THitPlayer: plays the hits' recordings from the Activity page. Play (or Space, or a click on
// a row's recording) plays the selected hit's recording, or in the by-frequency view the latest
// of that frequency; Play from here plays the list's recordings one after another, oldest to
// newest from the selected row; Stop; a position bar that also seeks. Save Recordings… copies the
// listed hits' files into a folder, a file at a time so that the window stays live, with the
// hits' CSV beside them naming each file.

#include <QFrame>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TActivityFrame;
class TRecorder;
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
    // Copies the listed hits' recordings into the folder and writes the CSV beside them; the
    // window stays live while it runs.
    void SaveRecordings(const QString& folder);
    bool Saving() const { return !ToCopy.isEmpty() || !SaveFolder.isEmpty(); }

    // The recording of a row of the hits, as an absolute path; empty when it has none.
    QString RecordingOf(int hitRow) const;
    QString StatusText() const;

    QPushButton* PlayButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* PlayFromHereButton = nullptr;
    QPushButton* SaveRecordingsButton = nullptr;
    QSlider* PositionBar = nullptr;
    QLabel* PositionLabel = nullptr;
    QLabel* StatusLine = nullptr;
    TRecordingPlayer* Player = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The hit row that the selection in the view shown stands for, or -1.
    int SelectedHitRow() const;
    void PlayRow(int hitRow);
    void ShowPosition();
    void SetStatus(const QString& text);
    void CopyNext();

    TActivityFrame* Frame = nullptr;
    TRecordingColumn* Column = nullptr;
    TRecorder* Recorder = nullptr;
    QString Status;
    QStringList ToCopy;
    QString SaveFolder;
    int Copied = 0;
    int CopyTotal = 0;
    QTimer* CopyTimer = nullptr;
};
