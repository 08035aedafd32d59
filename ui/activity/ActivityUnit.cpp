#include "ui/activity/ActivityUnit.h"

#include "audio/Recorder.h"
#include "audio/RecordingIndex.h"
#include "station/ActivityCsv.h"
#include "station/ActivityLog.h"
#include "station/ActivityModels.h"
#include "ui/activity/HitPlayer.h"
#include "ui/activity/LogOnEveryPage.h"
#include "ui/activity/RecordingBar.h"
#include "ui/activity/RecordingColumn.h"
#include "ui/common/ErrorBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace {

// Draws the hit that goes on in bold.
class TGoingOnDelegate : public QStyledItemDelegate {
public:
    TGoingOnDelegate(const TActivityLog& log, QObject* parent)
        : QStyledItemDelegate(parent), Log(log)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (Log.GoingOn(index.row())) {
            option->font.setBold(true);
        }
    }

private:
    const TActivityLog& Log;
};

QTableView* MakeView(const QString& name, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    // A hundred thousand rows: sizing each row to its contents would read every one.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Each column as wide as its widest likely text, found without reading the rows; measured in
// bold, as the hit that goes on is shown.
void SizeColumns(QTableView* view, const QStringList& samples)
{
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
    return from.date() == to.date() ? to.toString(QStringLiteral("HH:mm:ss"))
                                    : ActivityTimeText(to);
}

} // namespace

TActivityFrame::TActivityFrame(TActivityLog* log, QWidget* parent)
    : QFrame(parent), Log(log), CsvFolder(QDir::homePath())
{
    setObjectName(QStringLiteral("ActivityFrame"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    StatusLabel = new QLabel(Panel1);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setWordWrap(true);
    EveryPageCheck = MakeLogOnEveryPageBox(Panel1);
    SaveCsvButton = new QPushButton(QStringLiteral("Save as CSV\u2026"), Panel1);
    SaveCsvButton->setObjectName(QStringLiteral("SaveCsvButton"));
    ClearButton = new QPushButton(QStringLiteral("Clear"), Panel1);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    auto* strip = new QHBoxLayout(Panel1);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(StatusLabel, 1);
    strip->addWidget(EveryPageCheck);
    strip->addWidget(SaveCsvButton);
    strip->addWidget(ClearButton);

    ViewTabs = new QTabWidget(this);
    ViewTabs->setObjectName(QStringLiteral("ViewTabs"));
    HitsView = MakeView(QStringLiteral("HitsView"), ViewTabs);
    HitsView->setModel(Log->HitsModel());
    HitsView->setItemDelegate(new TGoingOnDelegate(*Log, HitsView));
    FrequencyOrder = new QSortFilterProxyModel(this);
    FrequencyOrder->setObjectName(QStringLiteral("FrequencyOrder"));
    FrequencyOrder->setSortRole(SortRole);
    FrequencyOrder->setSourceModel(Log->FrequencyModel());
    FrequencyView = MakeView(QStringLiteral("FrequencyView"), ViewTabs);
    FrequencyView->setModel(FrequencyOrder);
    FrequencyView->setSortingEnabled(true);
    FrequencyView->sortByColumn(TFrequencyModel::Frequency, Qt::AscendingOrder);
    ViewTabs->addTab(HitsView, QStringLiteral("Hits"));
    ViewTabs->addTab(FrequencyView, QStringLiteral("By frequency"));

    const QString time = QStringLiteral("2000-00-00 00:00:00");
    SizeColumns(HitsView,
                {time, QStringLiteral("0000.0000"), Line, Line, QStringLiteral("00:00.0, going on"),
                 QStringLiteral("000"), QStringLiteral("000"), QStringLiteral("W")});
    SizeColumns(FrequencyView, {QStringLiteral("0000.0000"), QStringLiteral("000000"),
                                QStringLiteral("00:00:00"), time, Line, Line});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(ViewTabs, 1);

    connect(SaveCsvButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { SaveCsvButtonClick(); }); });
    connect(ClearButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { ClearButtonClick(); }); });
    connect(Log, &TActivityLog::StatusChanged, this, &TActivityFrame::UpdateStatus);
    connect(EveryPageCheck, &QCheckBox::toggled, this, &TActivityFrame::UpdateStatus);
    UpdateStatus();
}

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

void TActivityFrame::SaveCsv(const QString& path)
{
    Guarded([&] {
        WriteCsvFile(path, ShownViewCsv());
        CsvFolder = QFileInfo(path).absolutePath();
    });
}

TCsvTable TActivityFrame::ShownViewCsv() const
{
    if (ViewTabs->currentWidget() == HitsView) {
        TCsvTable hits = HitsCsv(*Log);
        if (RecordingColumn) {
            AddRecordingColumn(hits, *RecordingColumn, false);
        }
        return hits;
    }
    std::vector<int> order;
    order.reserve(std::size_t(FrequencyOrder->rowCount()));
    for (int row = 0; row < FrequencyOrder->rowCount(); ++row) {
        order.push_back(FrequencyOrder->mapToSource(FrequencyOrder->index(row, 0)).row());
    }
    return FrequenciesCsv(*Log, order);
}

void TActivityFrame::AttachRecorder(TRecorder* recorder, TRecordingIndex* recordings,
                                    std::function<qint64(int)> hitId)
{
    RecordingColumn = new TRecordingColumn(*recordings, std::move(hitId), this);
    RecordingColumn->setSourceModel(Log->HitsModel());
    // A new model resets the columns' widths.
    QList<int> widths;
    for (int column = 0; column < THitsModel::ColumnCount; ++column) {
        widths << HitsView->horizontalHeader()->sectionSize(column);
    }
    HitsView->setModel(RecordingColumn);
    for (int column = 0; column < THitsModel::ColumnCount; ++column) {
        HitsView->horizontalHeader()->resizeSection(column, widths[column]);
    }
    RecordingBar = new TRecordingBar(recorder, this);
    HitPlayer = new THitPlayer(this, RecordingColumn, recorder, this);
    auto* page = static_cast<QVBoxLayout*>(layout());
    page->insertWidget(1, RecordingBar);
    page->addWidget(HitPlayer);
    // With recording off and nothing recorded, the page stays as it was but for the choice.
    const auto show = [this, recorder, recordings] {
        const bool was = RecordingColumn->Shown();
        RecordingColumn->SetShown(recorder->On() || !recordings->Empty());
        HitPlayer->setVisible(RecordingColumn->Shown());
        if (RecordingColumn->Shown() && !was) {
            // Beside the time, where the play mark is seen without scrolling.
            QHeaderView* header = HitsView->horizontalHeader();
            header->moveSection(header->visualIndex(RecordingColumn->Column()), 1);
            header->resizeSection(RecordingColumn->Column(),
                                  HitsView->fontMetrics().horizontalAdvance(
                                      QStringLiteral("\u25b6 00:00.0, silent")) +
                                      4 * HitsView->fontMetrics().averageCharWidth());
        }
    };
    connect(recorder, &TRecorder::SettingsChanged, this, show);
    connect(recordings, &TRecordingIndex::Changed, this, show);
    show();
}

void TActivityFrame::ClearButtonClick()
{
    auto* box = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Quillfern"),
        QStringLiteral("Clear the activity log? Its %1 hits and the summary by frequency are "
                       "removed. Save them as CSV first to keep them.")
            .arg(QLocale().toString(Log->HitCount())),
        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ClearConfirmBox"));
    box->setTextFormat(Qt::PlainText);
    QPushButton* clear = box->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear) {
            Log->Clear();
        }
    });
    box->open();
}

QString TActivityFrame::StatusText() const
{
    const bool everyPage = EveryPageCheck->isChecked();
    QString text;
    if (Log->Paused()) {
        const QDateTime since = Log->PausedSince();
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
        if (Log->GapFrom().isValid()) {
            const QString gap =
                QStringLiteral(" Not logged from %1 to %2")
                    .arg(ActivityTimeText(Log->GapFrom()), GapEnd(Log->GapFrom(), Log->GapTo()));
            text += everyPage ? gap + QLatin1Char('.')
                              : gap + QStringLiteral(", while neither this page nor the LCD "
                                                     "Screen page was open.");
        }
    }
    if (Log->Dropped() > 0) {
        text += QStringLiteral(" %1 oldest hits dropped: the log keeps the latest %2.")
                    .arg(QLocale().toString(Log->Dropped()), QLocale().toString(Log->HitLimit()));
    }
    return text;
}

void TActivityFrame::SetAnswering(const TAnswering& answering)
{
    Answering = answering;
    UpdateStatus();
}

void TActivityFrame::UpdateStatus()
{
    StatusLabel->setText(StatusText());
}
