#pragma once

// TActivityFrame: the "Activity" page. It shows a TActivityLog in two views, the hits (newest
// first) and the frequencies heard (sorted by the column clicked), saves the view shown as CSV,
// clears the log after asking, and says when logging is paused, when the scanner does not answer,
// and how many hits were dropped. It takes the log and never talks to the link: the main window
// feeds the log from its poll, on every page when "Log on every page" is ticked, and tells it how
// the scanner answers.

#include "scanner/BC780XLTData.h"
#include "station/CsvWriter.h"

#include <QFrame>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class TActivityLog;
class THitPlayer;
class TRecorder;
class TRecordingBar;
class TRecordingColumn;
class TRecordingIndex;

class TActivityFrame : public QFrame {
    Q_OBJECT

public:
    // The log is not owned and must outlive the frame.
    explicit TActivityFrame(TActivityLog* log, QWidget* parent = nullptr);

    // Offers a file dialog (without blocking) and saves the view shown to the file chosen.
    void SaveCsvButtonClick();
    // Asks first (without blocking), then empties the log.
    void ClearButtonClick();
    // Writes the view shown; a failure is shown in the error box, and the log stays as it was.
    void SaveCsv(const QString& path);
    // The view shown, in the order it shows its rows.
    TCsvTable ShownViewCsv() const;
    QString StatusText() const;
    // How the scanner answers the poll: while it does not, nothing is logged.
    void SetAnswering(const TAnswering& answering);

    QFrame* Panel1 = nullptr;
    QLabel* StatusLabel = nullptr;
    QCheckBox* EveryPageCheck = nullptr;
    QPushButton* SaveCsvButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QTabWidget* ViewTabs = nullptr;
    QTableView* HitsView = nullptr;
    QTableView* FrequencyView = nullptr;
    QSortFilterProxyModel* FrequencyOrder = nullptr;

    TActivityLog* Log = nullptr;

    // Recording: the input and the player on the page, each hit's recording in its row and in
    // the hits' CSV. hitId gives the row id of a row of the hits. Not owned; they must outlive
    // the frame.
    void AttachRecorder(TRecorder* recorder, TRecordingIndex* recordings,
                        std::function<qint64(int row)> hitId);
    TRecordingBar* RecordingBar = nullptr;
    THitPlayer* HitPlayer = nullptr;
    TRecordingColumn* RecordingColumn = nullptr;

private:
    void UpdateStatus();
    QString CsvFolder;
    TAnswering Answering;
};
