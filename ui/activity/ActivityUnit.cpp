/*
 * Builds the activity page and keeps its tables, chart and status line in step with the hit
 * history. The filter controls become one THistoryFilter; the two tables get it narrowed to the
 * hour clicked in the chart, while the chart gets the whole range so that its other hours stay in
 * view. Chart queries go through a reader whose late results are dropped by a generation counter.
 * The by-frequency table is saved as CSV on the spot, the hits by an export that reports progress
 * and can be stopped. AttachRecorder adds the recording controls to the finished page.
 */
#include "ui/activity/ActivityUnit.h"

#include "audio/Recorder.h"
#include "station/ActivityLog.h"
#include "station/ActivityTexts.h"
#include "station/CsvWriter.h"
#include "station/HeardChart.h"
#include "station/HistoryExport.h"
#include "station/HistoryModels.h"
#include "station/HistoryReader.h"
#include "station/HitHistory.h"
#include "ui/activity/HeardChartView.h"
#include "ui/activity/HitPlayer.h"
#include "ui/activity/LogOnEveryPage.h"
#include "ui/activity/RecordingBar.h"
#include "ui/activity/RecordingColumn.h"
#include "ui/common/ErrorBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every keystroke restarts this wait, so the tables and chart are queried once after the typing
// stops and not once per letter.
constexpr int TypingPauseMs = 300;
constexpr int ChartRedrawMs = 5000;

// Draws the hit that goes on in bold.
class TGoingOnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs for each cell drawn, so the whole row turns bold only if the model answers GoingOnRole
    // in every column. The base class fills in the font first; setting bold before that call would
    // be lost.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(GoingOnRole).toBool()) {
            option->font.setBold(true);
        }
    }
};

// Makes a read-only table that selects whole rows. The caller sets the model, and must do so
// before SizeColumns, which reads the titles from it.
QTableView* MakeView(const QString& name, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    // Rows come a batch at a time: sizing each row to its contents would read every one.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text plus 6 pixels, enough for any row because word wrap is off.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Each column as wide as its widest likely text, found without reading the rows; measured in
// bold, as the hit that goes on is shown.
void SizeColumns(QTableView* view, const QStringList& samples)
{
    // The samples go by column number, one for each column from 0. Where the sample is 70 pixels
    // wide, the title 90 and an average character 7, the column becomes 90 + 14 = 104 wide.
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int margin = 2 * metrics.averageCharWidth();
    for (int column = 0; column < samples.size(); ++column) {
        const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
        const int width =
            std::max(metrics.horizontalAdvance(samples[column]), metrics.horizontalAdvance(title));
        view->horizontalHeader()->resizeSection(column, width + margin);
    }
}

// Sixteen characters, as the display shows them.
const QString Line = QStringLiteral("Tower North 1234");

// The end of a gap, without its date when that is the date it began.
QString GapEnd(const QDateTime& from, const QDateTime& to)
{
    // A gap from 10:00:00 to 10:05:30 on one day ends as "10:05:30"; one that runs past midnight
    // ends with the full date and time.
    return from.date() == to.date() ? to.toString(QStringLiteral("HH:mm:ss"))
                                    : ActivityTimeText(to);
}

// The by-frequency view's rows, in its order.
TCsvTable FrequencyCsv(const THistoryFrequencyModel& model, const QSortFilterProxyModel& order)
{
    // Walks the sorted proxy and maps each row back to the model, so the file has the order the
    // user sees while the values come from the summary itself and not from the display text.
    TCsvTable table;
    table.Header = QStringList{QStringLiteral("Frequency (MHz)"), QStringLiteral("Hits"),
                               QStringLiteral("Time heard (s)"),  QStringLiteral("Longest (s)"),
                               QStringLiteral("First heard"),     QStringLiteral("Last heard"),
                               QStringLiteral("Last line 1"),     QStringLiteral("Last line 2")};
    for (int row = 0; row < order.rowCount(); ++row) {
        const TFrequencySummary& summary = model.Row(order.mapToSource(order.index(row, 0)).row());
        const auto time = [](qint64 ms) { return CsvTime(QDateTime::fromMSecsSinceEpoch(ms)); };
        // CsvMhz is given hundreds of hertz: 162.55 MHz is 162550000 Hz and goes in as 1625500. A
        // frequency of 0 leaves the cell empty.
        table.Rows.append(QStringList{
            summary.FrequencyHz == 0 ? QString() : CsvMhz(qint64(summary.FrequencyHz / 100)),
            QString::number(summary.Hits), CsvSeconds(summary.HeardMs),
            CsvSeconds(summary.LongestMs), time(summary.FirstBegan), time(summary.LastBegan),
            CsvText(summary.LastLine1), CsvText(summary.LastLine2)});
    }
    return table;
}

} // namespace

// Neither the log nor the history is owned, and neither may be null: both are used while the page
// is being built. CsvFolder starts at the home directory and later follows the last completed
// save.
TActivityFrame::TActivityFrame(TActivityLog* log, THitHistory* history, QWidget* parent)
    : QFrame(parent), Log(log), History(history), CsvFolder(QDir::homePath())
{
    setObjectName(QStringLiteral("ActivityFrame"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    StatusLabel = new QLabel(Panel1);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setWordWrap(true);
    StatusLabel->setToolTip(QStringLiteral("The history is kept in %1").arg(History->Path()));
    ExportProgress = new QProgressBar(Panel1);
    ExportProgress->setObjectName(QStringLiteral("ExportProgress"));
    ExportProgress->setFormat(QStringLiteral("Saving %v of %m hits"));
    // The bar and its Stop button are seen only while an export runs: SaveCsv shows them and
    // ExportFinished hides them.
    ExportProgress->hide();
    StopExportButton = new QPushButton(QStringLiteral("Stop"), Panel1);
    StopExportButton->setObjectName(QStringLiteral("StopExportButton"));
    StopExportButton->hide();
    EveryPageCheck = MakeLogOnEveryPageBox(Panel1);
    SaveCsvButton = new QPushButton(QStringLiteral("Save as CSV\u2026"), Panel1);
    SaveCsvButton->setObjectName(QStringLiteral("SaveCsvButton"));
    ClearButton = new QPushButton(QStringLiteral("Clear"), Panel1);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(StatusLabel, 1);
    strip->addWidget(ExportProgress);
    strip->addWidget(StopExportButton);
    strip->addWidget(EveryPageCheck);
    strip->addWidget(SaveCsvButton);
    strip->addWidget(ClearButton);

    FilterPanel = new QFrame(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    RangeBox = new QComboBox(FilterPanel);
    RangeBox->setObjectName(QStringLiteral("RangeBox"));
    // The range is kept as item data and read back through currentData, so the order of the items
    // can change without touching the code that reads them.
    RangeBox->addItem(QStringLiteral("Today"), int(THistoryRange::Today));
    RangeBox->addItem(QStringLiteral("Last 24 hours"), int(THistoryRange::Last24Hours));
    RangeBox->addItem(QStringLiteral("Last 7 days"), int(THistoryRange::Last7Days));
    RangeBox->addItem(QStringLiteral("All"), int(THistoryRange::All));
    RangeBox->addItem(QStringLiteral("Between dates"), int(THistoryRange::Between));
    RangeBox->setCurrentIndex(RangeBox->findData(int(THistoryRange::All)));
    const QDate today = QDate::currentDate();
    // These dates count only for "Between dates"; ApplyFilter greys both fields for the other
    // ranges.
    FromDate = new QDateEdit(today.addDays(-7), FilterPanel);
    FromDate->setObjectName(QStringLiteral("FromDate"));
    ToDate = new QDateEdit(today, FilterPanel);
    ToDate->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit* edit : {FromDate, ToDate}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    FrequencyEdit = new QLineEdit(FilterPanel);
    FrequencyEdit->setObjectName(QStringLiteral("FrequencyEdit"));
    FrequencyEdit->setPlaceholderText(QStringLiteral("Frequency or channel"));
    FrequencyEdit->setClearButtonEnabled(true);
    FrequencyEdit->setToolTip(QStringLiteral("A frequency in MHz with its point (162.55), or a "
                                             "channel (12)"));
    TextEdit = new QLineEdit(FilterPanel);
    TextEdit->setObjectName(QStringLiteral("TextEdit"));
    TextEdit->setPlaceholderText(QStringLiteral("Text"));
    TextEdit->setClearButtonEnabled(true);
    HourLabel = new QLabel(FilterPanel);
    HourLabel->setObjectName(QStringLiteral("HourLabel"));
    HourLabel->setTextFormat(Qt::PlainText);
    WholeRangeButton = new QPushButton(QStringLiteral("Whole range"), FilterPanel);
    WholeRangeButton->setObjectName(QStringLiteral("WholeRangeButton"));
    auto* filters = new QHBoxLayout(FilterPanel);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(RangeBox);
    filters->addWidget(FromDate);
    filters->addWidget(ToDate);
    filters->addWidget(FrequencyEdit, 1);
    filters->addWidget(TextEdit, 2);
    filters->addWidget(HourLabel);
    filters->addWidget(WholeRangeButton);

    HeardChart = new THeardChartView(this);
    HeardChart->setObjectName(QStringLiteral("HeardChart"));
    HeardChart->setFixedHeight(120);

    ViewTabs = new QTabWidget(this);
    ViewTabs->setObjectName(QStringLiteral("ViewTabs"));
    HitsModel = new THistoryHitsModel(*History, this);
    HitsModel->setObjectName(QStringLiteral("HitsModel"));
    HitsView = MakeView(QStringLiteral("HitsView"), ViewTabs);
    HitsView->setModel(HitsModel);
    HitsView->setItemDelegate(new TGoingOnDelegate(HitsView));
    FrequencyModel = new THistoryFrequencyModel(*History, this);
    FrequencyModel->setObjectName(QStringLiteral("FrequencyModel"));
    FrequencyOrder = new QSortFilterProxyModel(this);
    FrequencyOrder->setObjectName(QStringLiteral("FrequencyOrder"));
    // Sorting compares the SortRole values and not the display text, in which "1000" would come
    // before "200".
    FrequencyOrder->setSortRole(SortRole);
    FrequencyOrder->setSourceModel(FrequencyModel);
    FrequencyView = MakeView(QStringLiteral("FrequencyView"), ViewTabs);
    FrequencyView->setModel(FrequencyOrder);
    FrequencyView->setSortingEnabled(true);
    FrequencyView->sortByColumn(THistoryFrequencyModel::Frequency, Qt::AscendingOrder);
    ViewTabs->addTab(HitsView, QStringLiteral("Hits"));
    ViewTabs->addTab(FrequencyView, QStringLiteral("By frequency"));

    // Not a real date, only a text of the right length to measure.
    const QString time = QStringLiteral("2000-00-00 00:00:00");
    // The samples follow the column order of the hits model; a column added there needs its sample
    // at the same place here. The recording column is not among them and gets its width in
    // AttachRecorder.
    SizeColumns(HitsView, {time, QStringLiteral("0000.0000"), Line, Line,
                           QStringLiteral("00:00.0, going on"), QStringLiteral("000"),
                           QStringLiteral("000"), QStringLiteral("W"), QStringLiteral("WFM")});
    SizeColumns(FrequencyView,
                {QStringLiteral("0000.0000"), QStringLiteral("000000"), QStringLiteral("00:00:00"),
                 QStringLiteral("00:00:00"), time, time, Line, Line});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(FilterPanel);
    layout->addWidget(HeardChart);
    layout->addWidget(ViewTabs, 1);

    ChartReader = new THistoryReader(*History, this);
    Export = new THistoryExport(*History, this);
    TypingTimer.setSingleShot(true);
    TypingTimer.setInterval(TypingPauseMs);
    ChartTimer.setSingleShot(true);
    ChartTimer.setInterval(ChartRedrawMs);

    connect(SaveCsvButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SaveCsvButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { ClearButtonClick(); }); });
    connect(StopExportButton, &QPushButton::clicked, Export, &THistoryExport::Stop);
    connect(Export, &THistoryExport::Progress, this, [this](qint64 rows, qint64 total) {
        // A progress bar counts in int.
        const qint64 scale = std::max<qint64>(1, total / 1000000000 + 1);
        // Below 1000000000 hits the scale is 1 and the bar shows true counts. A total of
        // 2500000000 gives a scale of 3 and a range up to 833333333, which fits an int.
        ExportProgress->setRange(0, int(total / scale));
        ExportProgress->setValue(int(rows / scale));
    });
    connect(Export, &THistoryExport::Finished, this, &TActivityFrame::ExportFinished);
    // The filter signals are connected after the controls have their first values, so building the
    // page runs the filter once, through the call at the end.
    connect(RangeBox, &QComboBox::currentIndexChanged, this, &TActivityFrame::ApplyFilter);
    connect(FromDate, &QDateEdit::dateChanged, this, &TActivityFrame::ApplyFilter);
    connect(ToDate, &QDateEdit::dateChanged, this, &TActivityFrame::ApplyFilter);
    for (QLineEdit* edit : {FrequencyEdit, TextEdit}) {
        // Starting a running timer begins its interval anew, which is what puts the filter off
        // until the typing pauses.
        connect(edit, &QLineEdit::textChanged, &TypingTimer, qOverload<>(&QTimer::start));
    }
    connect(&TypingTimer, &QTimer::timeout, this, &TActivityFrame::ApplyFilter);
    connect(HeardChart, &THeardChartView::CellClicked, this, &TActivityFrame::ChooseHour);
    connect(WholeRangeButton, &QPushButton::clicked, this, &TActivityFrame::WholeRange);
    connect(&ChartTimer, &QTimer::timeout, this, &TActivityFrame::RedrawChart);
    connect(History, &THitHistory::Written, this, [this] {
        // A running timer is left alone. Restarting it on every write would put the redraw off for
        // as long as hits keep coming; this way the chart is redrawn about 5 seconds after the
        // first write it does not yet show.
        if (!ChartTimer.isActive()) {
            ChartTimer.start();
        }
    });
    // These three change what the chart rests on as a whole, so it is redrawn without waiting for
    // the timer.
    connect(History, &THitHistory::BecameReady, this, &TActivityFrame::RedrawChart);
    connect(History, &THitHistory::Cleared, this, &TActivityFrame::RedrawChart);
    connect(History, &THitHistory::FileReplaced, this, &TActivityFrame::RedrawChart);
    connect(Log, &TActivityLog::StatusChanged, this, &TActivityFrame::UpdateStatus);
    connect(History, &THitHistory::StatusChanged, this, &TActivityFrame::UpdateStatus);
    // The status text is worded differently when every page is logged, so ticking the box has to
    // rebuild it.
    connect(EveryPageCheck, &QCheckBox::toggled, this, &TActivityFrame::UpdateStatus);
    // Gives both models their first filter, sets whether the date fields are enabled and whether
    // the hour controls show, and asks for the first chart.
    ApplyFilter();
    UpdateStatus();
}

TActivityFrame::~TActivityFrame() = default;

// What the filter controls say, without the hour chosen in the chart. The current time is taken
// anew on each call, so "Last 24 hours" moves on with the clock.
THistoryFilter TActivityFrame::RangeFilter() const
{
    THistoryFilter filter;
    SetRange(filter, THistoryRange(RangeBox->currentData().toInt()), QDateTime::currentDateTime(),
             FromDate->date(), ToDate->date());
    SetFrequencyOrChannel(filter, FrequencyEdit->text());
    filter.Text = TextEdit->text().trimmed();
    return filter;
}

// Intersects the range with the chosen hour: a range that begins at 10:30 and the hour from 10:00
// to 11:00 give 10:30 to 11:00. HourTo not above HourFrom means that no hour is chosen, and the
// range passes through unchanged.
THistoryFilter TActivityFrame::ShownFilter() const
{
    THistoryFilter filter = RangeFilter();
    if (HourTo > HourFrom) {
        filter.From = std::max(filter.From, HourFrom);
        filter.To = std::min(filter.To, HourTo);
    }
    return filter;
}

// The one path for a changed range, date or search text. A chosen hour stays in force through such
// changes until WholeRange drops it.
void TActivityFrame::ApplyFilter()
{
    // When a date or range changes while the typing pause still runs, this call already reads the
    // new text; the timer would only repeat the same queries.
    TypingTimer.stop();
    const bool between = RangeBox->currentData().toInt() == int(THistoryRange::Between);
    FromDate->setEnabled(between);
    ToDate->setEnabled(between);
    const THistoryFilter filter = ShownFilter();
    HitsModel->SetFilter(filter);
    FrequencyModel->SetFilter(filter);
    HourLabel->setVisible(HourTo > HourFrom);
    WholeRangeButton->setVisible(HourTo > HourFrom);
    // The range itself may have changed, so the chart needs new data too, unlike after ChooseHour.
    RedrawChart();
}

// Narrows the tables to one chart cell, given in milliseconds since the epoch. The chart is not
// redrawn, because its filter leaves the hour out. The end must lie after the start, or the other
// methods take it that no hour is chosen.
void TActivityFrame::ChooseHour(qint64 from, qint64 to)
{
    HourFrom = from;
    HourTo = to;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from).toLocalTime();
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(to).toLocalTime();
    // The first 16 characters of a yyyy-MM-dd HH:mm:ss text are the date and the minutes. The end
    // is given as a time only, so a cell from 14:00 to 15:00 reads as the date, then "14:00 to
    // 15:00".
    HourLabel->setText(
        QStringLiteral("%1 to %2")
            .arg(ActivityTimeText(start).left(16), end.toString(QStringLiteral("HH:mm"))));
    const THistoryFilter filter = ShownFilter();
    HitsModel->SetFilter(filter);
    FrequencyModel->SetFilter(filter);
    HourLabel->show();
    WholeRangeButton->show();
}

void TActivityFrame::WholeRange()
{
    // Equal ends are the mark for no chosen hour, which ShownFilter, ApplyFilter and RedrawChart
    // all test for.
    HourFrom = HourTo = 0;
    // Takes the mark off at once. The redraw that ApplyFilter asks for sets a mark only when an
    // hour is chosen, and does not remove one.
    HeardChart->SetChosen(-1);
    ApplyFilter();
}

// Asks for a new chart and returns; the chart is set when the reader hands back the result.
void TActivityFrame::RedrawChart()
{
    // This redraw covers the writes the timer was waiting to show.
    ChartTimer.stop();
    const THistoryFilter filter = RangeFilter();
    // Numbers the request. If request 8 is made before the result of 7 arrives, 7 no longer equals
    // the counter and is dropped, so an old filter's chart cannot replace a newer one.
    const quint64 generation = ++ChartGeneration;
    const qint64 chosenFrom = HourTo > HourFrom ? HourFrom : -1;
    // The query captures a copy of the filter and no part of the frame, so changes to the controls
    // while it waits or runs do not reach it.
    ChartReader->Run<THeardChart>(
        [filter](const QSqlDatabase& db) {
            return BuildHeardChart(ReadHeardQuarters(db, filter), filter,
                                   QDateTime::currentMSecsSinceEpoch());
        },
        [this, generation, chosenFrom](const THeardChart& chart) {
            if (generation != ChartGeneration) {
                return;
            }
            HeardChart->SetChart(chart);
            // A new chart may divide its range differently, so the chosen cell is found again by
            // its start time and not by its old number. When no cell starts at that moment, none
            // is marked here.
            for (int cell = 0; chosenFrom >= 0 && cell < int(chart.Cells.size()); ++cell) {
                if (chart.Span(cell).first == chosenFrom) {
                    HeardChart->SetChosen(cell);
                }
            }
        });
}

// Only opens the dialog and returns. SaveCsv runs later, when a file has been chosen; on Cancel
// nothing follows. The suggested name carries the date and the time to the minute.
void TActivityFrame::SaveCsvButtonClick()
{
    const bool hits = ViewTabs->currentWidget() == HitsView;
    const QString name =
        QStringLiteral("%1-%2.csv")
            .arg(hits ? QStringLiteral("activity-hits") : QStringLiteral("activity-frequencies"),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
    auto* dialog =
        new QFileDialog(this, QStringLiteral("Save as CSV"), QDir(CsvFolder).filePath(name),
                        QStringLiteral("CSV files (*.csv);;All files (*)"));
    dialog->setObjectName(QStringLiteral("SaveCsvDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal: the view shown cannot change before the file is chosen.
    connect(dialog, &QFileDialog::fileSelected, this, &TActivityFrame::SaveCsv);
    dialog->open();
}

// The tab shown decides what is written: the by-frequency table is small enough to be handled
// within this call, while the hits go to the export, which ends in ExportFinished.
void TActivityFrame::SaveCsv(const QString& path)
{
    Guarded([&] {
        if (ViewTabs->currentWidget() != HitsView) {
            WriteCsvFile(path, FrequencyCsv(*FrequencyModel, *FrequencyOrder));
            // Reached only after WriteCsvFile has returned, so an exception from it leaves the
            // remembered folder as it was.
            CsvFolder = QFileInfo(path).absolutePath();
            return;
        }
        // One export at a time: a second request is dropped, and the running one keeps its file
        // and its progress display.
        if (Export->Running()) {
            return;
        }
        SaveCsvButton->setEnabled(false);
        // An empty range makes Qt show a busy bar, until the first Progress signal brings the
        // total.
        ExportProgress->setRange(0, 0);
        ExportProgress->show();
        StopExportButton->show();
        // The export takes the filter with the chosen hour, so the file covers the hits the table
        // is set to show. Recording paths are included only while a recorder is attached and its
        // column is shown.
        Export->Start(path, ShownFilter(), History->GoingOnIds(),
                      RecordingColumn && RecordingColumn->Shown() ? TCsvRecordings::Paths
                                                                  : TCsvRecordings::None);
    });
}

// Ends every export, whether done, stopped or failed. The controls are restored before the result
// is looked at, so no outcome leaves the button disabled. Only a completed save moves CsvFolder; a
// stopped one changes nothing and shows no message.
void TActivityFrame::ExportFinished(const THistoryExportResult& result, const QString& path)
{
    SaveCsvButton->setEnabled(true);
    ExportProgress->hide();
    StopExportButton->hide();
    if (!result.Error.isEmpty()) {
        ShowError(result.Error);
    } else if (!result.Stopped) {
        CsvFolder = QFileInfo(path).absolutePath();
    }
}

// Call it at most once, after construction: each call makes a new column, bar and player. The
// recorder must not be null and must live as long as the page, since later signals from the hits
// model ask it whether it is on.
void TActivityFrame::AttachRecorder(TRecorder* recorder)
{
    RecordingColumn = new TRecordingColumn(HitsModel, this);
    // A new model resets the columns' widths.
    QList<int> widths;
    // Read before the model is exchanged, as afterwards the widths set by SizeColumns are gone.
    // Only the hits model's own columns are saved; they keep their numbers in the new model.
    for (int column = 0; column < THistoryHitsModel::ColumnCount; ++column) {
        widths << HitsView->horizontalHeader()->sectionSize(column);
    }
    HitsView->setModel(RecordingColumn);
    for (int column = 0; column < THistoryHitsModel::ColumnCount; ++column) {
        HitsView->horizontalHeader()->resizeSection(column, widths[column]);
    }
    RecordingBar = new TRecordingBar(recorder, this);
    HitPlayer = new THitPlayer(this, RecordingColumn, recorder, this);
    // The cast is unchecked and rests on the constructor having given the page a QVBoxLayout.
    auto* page = static_cast<QVBoxLayout*>(layout());
    // Position 1 puts the bar between the status strip and the filters; the player goes below the
    // tables. Rearranging the constructor's layout would move the bar.
    page->insertWidget(1, RecordingBar);
    page->addWidget(HitPlayer);
    // With recording off and nothing recorded, the page stays as it was but for the choice.
    const auto show = [this, recorder] {
        // The column is placed and sized only when it goes from hidden to shown. Later signals
        // find it shown already and leave alone any order or width the user has given it.
        const bool was = RecordingColumn->Shown();
        // Turning the recorder off does not hide the column while the history still has recordings
        // to play.
        RecordingColumn->SetShown(recorder->On() || HitsModel->HasRecordings());
        HitPlayer->setVisible(RecordingColumn->Shown());
        if (RecordingColumn->Shown() && !was) {
            // Beside the time, where the play mark is seen without scrolling.
            QHeaderView* header = HitsView->horizontalHeader();
            // moveSection counts by position on the screen, not by column number, so the column's
            // present position is looked up first. Its number in the model stays the same.
            header->moveSection(header->visualIndex(RecordingColumn->Column()), 1);
            // Measures a long likely text, play mark included, and adds four average characters as
            // margin.
            header->resizeSection(RecordingColumn->Column(),
                                  HitsView->fontMetrics().horizontalAdvance(
                                      QStringLiteral("\u25b6 00:00.0, silent")) +
                                      4 * HitsView->fontMetrics().averageCharWidth());
        }
    };
    connect(recorder, &TRecorder::SettingsChanged, this, show);
    connect(HitsModel, &THistoryHitsModel::HasRecordingsChanged, this, show);
    // The signals tell only of later changes, so the present state is applied once by hand.
    show();
}

// Opens the question without blocking; the clearing happens in Clear once the box is accepted. The
// milder choice, hits older than 30 days, is preselected.
void TActivityFrame::ClearButtonClick()
{
    auto* box = new QDialog(this);
    box->setObjectName(QStringLiteral("ClearConfirmBox"));
    box->setWindowTitle(QStringLiteral("Quillfern"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(QStringLiteral("Clear the activity history? The hits cleared are "
                                           "removed from its file for good, and their "
                                           "recordings from the disk. Save them as CSV (and the "
                                           "recordings with Save Recordings\u2026) first to "
                                           "keep them."),
                            box);
    text->setObjectName(QStringLiteral("ClearText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    auto* all = new QRadioButton(QStringLiteral("All hits"), box);
    all->setObjectName(QStringLiteral("ClearAllButton"));
    auto* older = new QRadioButton(QStringLiteral("Hits older than"), box);
    older->setObjectName(QStringLiteral("ClearOlderButton"));
    // Both radio buttons have the box as parent, so Qt lets only one be on. Choosing "All hits"
    // switches this one off, and its toggled signal then greys the date.
    older->setChecked(true);
    auto* before = new QDateTimeEdit(QDateTime::currentDateTime().addDays(-30), box);
    before->setObjectName(QStringLiteral("ClearBeforeEdit"));
    before->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    before->setCalendarPopup(true);
    connect(older, &QRadioButton::toggled, before, &QWidget::setEnabled);
    auto* buttons = new QDialogButtonBox(box);
    QPushButton* clear = buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::AcceptRole);
    clear->setObjectName(QStringLiteral("ClearConfirmButton"));
    // Enter in a fresh box therefore cancels; clearing takes a deliberate press of the other
    // button.
    buttons->addButton(QDialogButtonBox::Cancel)->setDefault(true);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    auto* olderRow = new QHBoxLayout;
    olderRow->addWidget(older);
    olderRow->addWidget(before, 1);
    layout->addLayout(olderRow);
    layout->addWidget(all);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    // The choices are read when accepted is emitted, while the box and its child widgets still
    // exist; WA_DeleteOnClose deletes them only later.
    connect(box, &QDialog::accepted, this,
            [this, all, before] { Clear(all->isChecked(), before->dateTime()); });
    box->open();
}

// The time limit is ignored when everything is cleared. Clearing older hits leaves the log
// untouched, so a hit that goes on continues.
void TActivityFrame::Clear(bool all, const QDateTime& before)
{
    if (all) {
        // The hit going on, if any, ends here: the next tick begins a new one.
        Log->Clear();
        History->Clear();
    } else {
        History->Clear(before);
    }
}

// Builds the whole text anew: first one sentence on the logging, chosen in the order paused,
// refusing, silent, logging, then any notes on the history file. The notes do not depend on the
// first sentence, so a paused log can still report dropped hits.
QString TActivityFrame::StatusText() const
{
    const bool everyPage = EveryPageCheck->isChecked();
    QString text;
    // Paused is tested first because Answering is merely the last state handed to SetAnswering and
    // may date from before the pause.
    if (Log->Paused()) {
        const QDateTime since = Log->PausedSince();
        // With no valid start time there is no moment to name, so the text says when logging will
        // start and not since when it has paused.
        if (!since.isValid()) {
            text = QStringLiteral("Logging starts when this page or the LCD Screen page is open.");
        } else if (everyPage) {
            // With every page polled, only a failure pauses the log while the window is open.
            text = QStringLiteral("Logging paused since %1: the poll stopped after an error. It "
                                  "goes on when this page or the LCD Screen page is opened again.")
                       .arg(ActivityTimeText(since));
        } else {
            text = QStringLiteral("Logging paused since %1: it goes on while this page or the LCD "
                                  "Screen page is open.")
                       .arg(ActivityTimeText(since));
        }
    } else if (Answering.State == TAnswering::TState::Refusing) {
        text = QStringLiteral("Not logging: the scanner refuses commands (a menu open on the "
                              "scanner is the usual cause).");
    } else if (Answering.State == TAnswering::TState::Silent) {
        text = Answering.LastAnswer.isValid()
                   ? QStringLiteral("Not logging: the scanner does not answer (no answer since "
                                    "%1).")
                         .arg(Answering.LastAnswer.toString(QStringLiteral("HH:mm:ss")))
                   : QStringLiteral("Not logging: the scanner does not answer.");
    } else {
        text = everyPage ? QStringLiteral("Logging on every page.") : QStringLiteral("Logging.");
        // The last gap is mentioned only while logging runs; during a pause the sentence above
        // already gives its beginning.
        if (Log->GapFrom().isValid()) {
            // Starts with a space and has no full stop yet, because the ending depends on the box:
            // either a plain stop or the reason for the gap.
            const QString gap =
                QStringLiteral(" Not logged from %1 to %2")
                    .arg(ActivityTimeText(Log->GapFrom()), GapEnd(Log->GapFrom(), Log->GapTo()));
            text += everyPage ? gap + QLatin1Char('.')
                              : gap + QStringLiteral(", while neither this page nor the LCD "
                                                     "Screen page was open.");
        }
    }
    // Each note from here on brings its own leading space, so any combination of them joins up
    // without further separators.
    const THistoryStatus& history = History->Status();
    if (!history.KeptAsideAs.isEmpty()) {
        text += QStringLiteral(" The history file was damaged (%1): it is kept as \"%2\", and a "
                               "new history was begun.")
                    .arg(history.KeptAsideWhy, history.KeptAsideAs);
    }
    // The held hits are counted in the user's number format, so 1234 may read as "1,234". The
    // history's own message comes first and explains what "it" in the added sentence refers to.
    if (history.State == THistoryStatus::Waiting) {
        text += QLatin1Char(' ') + history.Message +
                QStringLiteral(" %1 hits wait in memory and are written once it works again.")
                    .arg(QLocale().toString(history.Held));
    }
    if (!history.ClearNote.isEmpty()) {
        text += QLatin1Char(' ') + history.ClearNote;
    }
    // Unlike the waiting hits above, these are lost; the limit is quoted from the history's
    // settings to explain why.
    if (history.Dropped > 0) {
        text += QStringLiteral(" %1 hits were dropped that could not be written: at most %2 wait.")
                    .arg(QLocale().toString(history.Dropped),
                         QLocale().toString(History->Settings().HeldLimit));
    }
    return text;
}

// Keeps a copy, because the status is also rebuilt on signals from the log and the history, which
// do not bring the scanner's state with them.
void TActivityFrame::SetAnswering(const TAnswering& answering)
{
    Answering = answering;
    UpdateStatus();
}

// The text does not renew itself with time: it changes on a signal from the log, the history or
// the check box, or through SetAnswering. A new source of status text needs its own call here.
void TActivityFrame::UpdateStatus()
{
    StatusLabel->setText(StatusText());
}
