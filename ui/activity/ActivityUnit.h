#pragma once

// TActivityFrame: the "Activity" page. It shows the history of hits, read from its file: the hits
// (newest first) and one row per frequency (sorted by the column clicked) for the range of time,
// the frequency or channel and the text chosen, with a chart of what was heard when; a click on
// the chart's hour narrows the views to it. It saves the view shown as CSV (the hits streamed
// from the file, with their progress), clears the history after asking (all of it, or what is
// older than a time), and says when logging is paused, when the scanner does not answer and when
// the history cannot be written. It takes the log and the history and never talks to the link:
// the main window feeds the log from its poll, on every page when "Log on every page" is ticked,
// and tells it how the scanner answers; the history follows the log.

#include "scanner/BC780XLTData.h"
#include "station/HistoryFilter.h"

#include <QFrame>
#include <QString>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class TActivityLog;
class THeardChartView;
class THistoryExport;
class THistoryFrequencyModel;
class THistoryHitsModel;
class THistoryReader;
class THitHistory;
struct THistoryExportResult;
class THitPlayer;
class TRecorder;
class TRecordingBar;
class TRecordingColumn;

class TActivityFrame : public QFrame {
    Q_OBJECT

public:
    // Neither is owned; both must outlive the frame.
    TActivityFrame(TActivityLog* log, THitHistory* history, QWidget* parent = nullptr);
    ~TActivityFrame() override;

    // Offers a file dialog (without blocking) and saves the view shown to the file chosen.
    void SaveCsvButtonClick();
    // Asks first (without blocking): all of the history, or the hits older than a time.
    void ClearButtonClick();
    // Writes the view shown, the hits on the reader's thread; a failure is shown in the error
    // box, and the file that was there stays as it was.
    void SaveCsv(const QString& path);
    QString StatusText() const;
    // What the views show: the range, frequency or channel and text chosen, and the chart's hour.
    THistoryFilter ShownFilter() const;
    // The range alone, as the chart shows it.
    THistoryFilter RangeFilter() const;
    // How the scanner answers the poll: while it does not, nothing is logged.
    void SetAnswering(const TAnswering& answering);

    QFrame* Panel1 = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* ExportProgress = nullptr;
    QPushButton* StopExportButton = nullptr;
    QCheckBox* EveryPageCheck = nullptr;
    QPushButton* SaveCsvButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QFrame* FilterPanel = nullptr;
    QComboBox* RangeBox = nullptr;
    QDateEdit* FromDate = nullptr;
    QDateEdit* ToDate = nullptr;
    QLineEdit* FrequencyEdit = nullptr;
    QLineEdit* TextEdit = nullptr;
    QLabel* HourLabel = nullptr;
    QPushButton* WholeRangeButton = nullptr;
    THeardChartView* HeardChart = nullptr;
    QTabWidget* ViewTabs = nullptr;
    QTableView* HitsView = nullptr;
    QTableView* FrequencyView = nullptr;
    QSortFilterProxyModel* FrequencyOrder = nullptr;
    THistoryHitsModel* HitsModel = nullptr;
    THistoryFrequencyModel* FrequencyModel = nullptr;

    TActivityLog* Log = nullptr;
    THitHistory* History = nullptr;

    // Recording: the input and the player on the page, each hit's recording in its row and in
    // the hits' CSV, as the history's rows keep them. Not owned; it must outlive the frame.
    void AttachRecorder(TRecorder* recorder);
    TRecordingBar* RecordingBar = nullptr;
    THitPlayer* HitPlayer = nullptr;
    TRecordingColumn* RecordingColumn = nullptr;

private:
    void UpdateStatus();
    void ApplyFilter();
    void ChooseHour(qint64 from, qint64 to);
    void WholeRange();
    void RedrawChart();
    void ExportFinished(const THistoryExportResult& result, const QString& path);
    void Clear(bool all, const QDateTime& before);

    QString CsvFolder;
    THistoryReader* ChartReader = nullptr;
    THistoryExport* Export = nullptr;
    // The chart's hour that narrows the views, ms since the epoch; an empty span for none.
    qint64 HourFrom = 0;
    qint64 HourTo = 0;
    // Typing waits for a pause before the views are read again.
    QTimer TypingTimer;
    // New hits redraw the chart at most this often.
    QTimer ChartTimer;
    quint64 ChartGeneration = 0;
    TAnswering Answering;
};
