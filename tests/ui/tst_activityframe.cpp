// The "Activity" page over the history: its two views of the file, sorting by a click, the
// filters and the chart's hour, Save as CSV through its dialog (the hits streamed with their
// progress) and when the write fails, Clear only after asking (all, or what is older), a
// recording that a clear cannot remove named in the page's line, and the line that tells of
// pauses and of a history that cannot be written.

#include "CsvReader.h"
#include "tests/ActivityScript.h"
#include "tests/station/HistoryRig.h"

#include "station/HistoryModels.h"
#include "ui/activity/ActivityUnit.h"
#include "ui/activity/HeardChartView.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

// Looks through the application's top-level windows, as a dialog is a window of its own even when
// it has a parent. Hidden ones are passed over, so a dialog already closed is not taken for a new
// one. Null until it shows, which lets the callers poll for it.
template <typename T> T* Shown(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(widget);
        if (found && found->objectName() == name && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// A file that cannot be opened and a text that ReadCsv gives no value for both come back as an
// empty list. The callers therefore compare the number of lines before they index into them.
QList<QStringList> ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ReadCsv(file.readAll()).value_or(QList<QStringList>{});
}

// Three frequencies, heard 1, 3 and 2 times.
TScript ThreeFrequencies()
{
    // Each hit lasts 500 ms and begins 1000 ms after the one before: the last begins at 5000 and
    // closes at 5500, so a test that plays more starts later than that. The frequency is also the
    // hit's first LCD line, which lets a test tell the hits apart by Line1 and find them by text.
    TScript script;
    const char* heard[] = {"145.5000", "127.7500", "127.7500", "160.0000", "127.7500", "160.0000"};
    int at = 0;
    for (const char* frq : heard) {
        script << Open(at, 40, frq, frq) << Closed(at + 500);
        at += 1000;
    }
    return script;
}

// Reads through the model the view shows, row by row from the top, so the texts come in the order
// and with the filtering that the user sees.
QStringList Column(const QTableView* view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        texts << view->model()->index(row, column).data().toString();
    }
    return texts;
}

// A real click in the middle of the section, sent to the header's viewport because that is the
// widget that takes the mouse. The position is relative to the viewport, so the column has to be
// scrolled into view and the page laid out.
void ClickHeader(QTableView* view, int column)
{
    QHeaderView* header = view->horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

// One page on a history file of its own. The tests play into the log alone; the hits reach the
// page through the history that follows it, some time later, hence the polling checks.
struct TPage {
    explicit TPage(const THistorySettings& settings = QuickSettings())
        : Path(Dir.filePath(QStringLiteral("history.sqlite"))), History(Path, settings),
          Frame(&Log, &History)
    {
        History.Follow(Log);
        Frame.resize(900, 600);
        Frame.show();
    }
    // Plays the script and waits until the page's list shows that many hits, by default every
    // hit the log has.
    void Play(const TScript& script, int rows = -1)
    {
        ::Play(Log, script);
        // The log has its hits as soon as the script is played, the list only once the history has
        // them. The clear test gives its own count, as it expects one row after a clear.
        QTRY_COMPARE_WITH_TIMEOUT(Frame.HitsView->model()->rowCount(),
                                  rows < 0 ? Log.HitCount() : rows, 5000);
    }
    // The order of the members matters. Path is made from Dir, History opens Path, and Frame
    // points to Log and History. They are destroyed the other way round: the page first, then the
    // history, and the folder last, when nothing uses the file in it any more.
    QTemporaryDir Dir;
    QString Path;
    TActivityLog Log;
    THitHistory History;
    TActivityFrame Frame;
};

} // namespace

// Every test makes its own temporary folder and history, so the tests share no hits and can run
// alone or in any order.
class TestActivityFrame : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and runs none of them if it fails.
    void initTestCase();

    void page_showsTheHistoryInItsTwoViews();
    void page_showsTheHistoryOfEarlierStarts();
    void frequencyView_sortsByTheColumnClicked();
    void filters_narrowBothViews();
    void chartCell_clicked_narrowsTheListToItsHour();
    void saveCsv_throughItsDialog_writesTheViewShownInItsOrder();
    void saveCsv_thatFails_showsWhyAndKeepsTheHistory();
    void clear_asksFirst_thenClearsWhatIsOlderOrAll();
    void clear_namesARecordingThatCannotBeRemoved_inTheLineOnly();
    void statusLine_tellsOfPausesAndOfAHistoryThatCannotBeWritten();
};

// Only checks that the test mode is on, it does not turn it on. As a failure here stops the whole
// run, no save dialog is opened that would write into the user's own settings.
void TestActivityFrame::initTestCase()
{
    // The save dialog keeps its history in the user's settings: here in Qt's test locations.
    const QString settings =
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QVERIFY2(QStandardPaths::isTestModeEnabled() && settings.contains(QLatin1String("/.qttest/")),
             qPrintable(settings));
}

// Plays closed hits first, then one that stays open, and looks at both views; at the end the open
// hit is closed and has to lose its special drawing.
void TestActivityFrame::page_showsTheHistoryInItsTwoViews()
{
    TPage page;
    TActivityFrame& frame = page.Frame;
    // The object names are part of what is checked: the same widgets must be found by name as
    // through the members.
    QCOMPARE(frame.objectName(), QStringLiteral("ActivityFrame"));
    QCOMPARE(frame.findChild<QTableView*>(QStringLiteral("HitsView")), frame.HitsView);
    QCOMPARE(frame.findChild<QTableView*>(QStringLiteral("FrequencyView")), frame.FrequencyView);
    QCOMPARE(frame.findChild<QPushButton*>(QStringLiteral("SaveCsvButton"))->text(),
             QStringLiteral("Save as CSV\u2026"));
    QCOMPARE(frame.findChild<QPushButton*>(QStringLiteral("ClearButton"))->text(),
             QStringLiteral("Clear"));
    // The line also shows text from outside, such as a recording's path, so nothing in it may be
    // read as markup.
    QCOMPARE(frame.StatusLabel->textFormat(), Qt::PlainText);
    QCOMPARE(frame.ViewTabs->currentWidget(), frame.HitsView);
    QCOMPARE(frame.ViewTabs->tabText(1), QStringLiteral("By frequency"));
    QCOMPARE(frame.RangeBox->currentText(), QStringLiteral("All"));

    page.Play(ThreeFrequencies());
    // A hit with no Closed after it stays open. It is the seventh, after the script's six, and its
    // first line looks like markup to show that the text arrives unchanged.
    page.Play(TScript{Open(9000, 80, "170.0000", "<i>live</i>")});
    QCOMPARE(frame.HitsView->model()->rowCount(), 7);
    // The newest hit comes first in the list, so the open one is row 0.
    QTRY_COMPARE(Column(frame.HitsView, THistoryHitsModel::Line1).first(),
                 QStringLiteral("<i>live</i>"));
    QTRY_VERIFY(Column(frame.HitsView, THistoryHitsModel::Duration)
                    .first()
                    .endsWith(QStringLiteral("going on")));
    // Before any click the frequencies stand in ascending order, and the one whose only hit is
    // still open has its row too.
    QTRY_COMPARE(Column(frame.FrequencyView, THistoryFrequencyModel::Frequency),
                 (QStringList{QStringLiteral("127.7500"), QStringLiteral("145.5000"),
                              QStringLiteral("160.0000"), QStringLiteral("170.0000")}));

    // The hit that goes on is drawn in bold: wider than the same text drawn plain.
    page.Play(TScript{Closed(9500), Open(10000, 80, "170.0000", "<i>live</i>")});
    // Both rows are measured with the same option, taken from the view, so a difference in width
    // can only come from what the model gives for each cell.
    QStyleOptionViewItem option;
    option.initFrom(frame.HitsView);
    // Row 0 is the hit just opened and row 1 the one closed at 9500; both have the same text. Each
    // call asks the delegate again, so the polling checks below see a change of font.
    auto width = [&](int row) {
        const QModelIndex cell = frame.HitsView->model()->index(row, THistoryHitsModel::Line1);
        return frame.HitsView->itemDelegate()->sizeHint(option, cell).width();
    };
    QTRY_VERIFY2(width(0) > width(1),
                 qPrintable(QStringLiteral("%1 %2").arg(width(0)).arg(width(1))));
    ::Play(page.Log, Closed(11000));
    // Once the second hit is closed neither goes on, and the same text takes the same width again.
    QTRY_COMPARE(width(0), width(1));
}

// A first history writes 600 hits and ends; a second one on the same file stands for the next
// start of the program.
void TestActivityFrame::page_showsTheHistoryOfEarlierStarts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // Lives in its own block so that it is destroyed, and its hits written, before the second
        // history opens the same file.
        THitHistory earlier(path, QuickSettings());
        for (int i = 0; i < 600; ++i) {
            // The number in the text tells the hits apart: the first is "earlier 0", the newest
            // "earlier 599".
            earlier.Record(MakeHit(quint64(i + 1), i * 1000, 500, 127750000,
                                   QStringLiteral("earlier %1").arg(i)));
        }
    }
    THitHistory history(path, QuickSettings());
    // An empty log that gets no hits: whatever the page lists can only come from the file.
    TActivityLog log;
    TActivityFrame frame(&log, &history);
    frame.resize(900, 600);
    frame.show();
    QTRY_VERIFY(frame.HitsView->model()->rowCount() > 0);
    QCOMPARE(frame.HitsView->model()->index(0, THistoryHitsModel::Line1).data().toString(),
             QStringLiteral("earlier 599"));
    // Not all of it: the rest comes as the list scrolls down.
    QTest::qWait(100);
    // The wait before this gives a page that loads everything by itself the time to do so; only
    // then does a count below 600 mean something.
    QVERIFY(frame.HitsView->model()->rowCount() < 600);
    // Each try scrolls to the bottom again, because one scroll may bring just the next part of the
    // list. The inner parentheses keep the comma from splitting the macro's argument.
    QTRY_VERIFY((frame.HitsView->scrollToBottom(), frame.HitsView->model()->rowCount() == 600));
}

void TestActivityFrame::frequencyView_sortsByTheColumnClicked()
{
    TPage page;
    page.Play(ThreeFrequencies());
    // The view must be on the open tab, and the window exposed, before its header has a place that
    // can be clicked.
    page.Frame.ViewTabs->setCurrentWidget(page.Frame.FrequencyView);
    QTableView* view = page.Frame.FrequencyView;
    QVERIFY(QTest::qWaitForWindowExposed(&page.Frame));
    QTRY_COMPARE(view->model()->rowCount(), 3);

    // The three counts differ, so each direction has just one possible order.
    ClickHeader(view, THistoryFrequencyModel::Hits);
    QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), int(THistoryFrequencyModel::Hits));
    const QStringList ascending{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    const QStringList descending{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")};
    const QStringList byHits = Column(view, THistoryFrequencyModel::Hits);
    // Which direction the first click gives is left open; what counts is that the column is sorted
    // and that the second click turns it round.
    QVERIFY2(byHits == ascending || byHits == descending, qPrintable(byHits.join(u' ')));
    ClickHeader(view, THistoryFrequencyModel::Hits);
    QCOMPARE(Column(view, THistoryFrequencyModel::Hits),
             byHits == ascending ? descending : ascending);

    // New hits move their row where the order puts it.
    view->sortByColumn(THistoryFrequencyModel::Hits, Qt::DescendingOrder);
    // Three more hits take 145.5000 from 1 to 4, past the 2 of 160.0000 and the 3 of 127.7500, so
    // its row has to go from the bottom to the top without another click.
    for (int at = 7000; at < 10000; at += 1000) {
        page.Play(TScript{Open(at, 40, "145.5000", "x"), Closed(at + 500)});
    }
    QTRY_COMPARE(Column(view, THistoryFrequencyModel::Frequency),
                 (QStringList{QStringLiteral("145.5000"), QStringLiteral("127.7500"),
                              QStringLiteral("160.0000")}));

    // Only the sort indicator is checked here: all hits last 500 ms, so the rows tie in this
    // column.
    ClickHeader(view, THistoryFrequencyModel::Longest);
    QCOMPARE(view->horizontalHeader()->sortIndicatorSection(),
             int(THistoryFrequencyModel::Longest));
}

void TestActivityFrame::filters_narrowBothViews()
{
    TPage page;
    page.Play(ThreeFrequencies());
    TActivityFrame& frame = page.Frame;
    // Typed key by key, as a user does. Part of the number is enough: 160.0 finds 160.0000.
    QTest::keyClicks(frame.FrequencyEdit, QStringLiteral("160.0"));
    QTRY_COMPARE(Column(frame.HitsView, THistoryHitsModel::Line1),
                 (QStringList{QStringLiteral("160.0000"), QStringLiteral("160.0000")}));
    // Emptied first, so that what follows shows the text filter alone.
    frame.FrequencyEdit->clear();
    // Found in the first LCD line, which in this script repeats the frequency.
    QTest::keyClicks(frame.TextEdit, QStringLiteral("145"));
    QTRY_COMPARE(Column(frame.HitsView, THistoryHitsModel::Line1),
                 QStringList{QStringLiteral("145.5000")});
    QTRY_COMPARE(Column(frame.FrequencyView, THistoryFrequencyModel::Frequency),
                 QStringList{QStringLiteral("145.5000")});
    frame.TextEdit->clear();

    // The script's hits were on 2024-05-01: none today, all between two dates around it.
    frame.RangeBox->setCurrentIndex(frame.RangeBox->findText(QStringLiteral("Today")));
    QTRY_COMPARE(frame.HitsView->model()->rowCount(), 0);
    QTRY_COMPARE(frame.FrequencyView->model()->rowCount(), 0);
    // The two dates can be set only for the range "Between dates".
    QVERIFY(!frame.FromDate->isEnabled());
    frame.RangeBox->setCurrentIndex(frame.RangeBox->findText(QStringLiteral("Between dates")));
    frame.FromDate->setDate(QDate(2024, 5, 1));
    // The dates are the wrong way round on purpose, To a day before From. The six hits of 1 May
    // still show, so the range runs between the two dates whichever is first, and the day at its
    // end counts.
    frame.ToDate->setDate(QDate(2024, 4, 30));
    QTRY_COMPARE(frame.HitsView->model()->rowCount(), 6);
    frame.ToDate->setDate(QDate(2024, 4, 29));
    // Now the range is 29 to 30 April and ends the day before the hits.
    frame.FromDate->setDate(QDate(2024, 4, 30));
    QTRY_COMPARE(frame.HitsView->model()->rowCount(), 0);
}

// The script's time 0 is 14:00 local time, so 90 and 91 minutes are 15:30 and 15:31: two hits in
// one hour of the chart and one in the hour before.
void TestActivityFrame::chartCell_clicked_narrowsTheListToItsHour()
{
    TPage page;
    TActivityFrame& frame = page.Frame;
    // One hit at 14:00 and two at 15:30, local time, on the script's day.
    page.Play(TScript{Open(0, 40, "127.7500", "two"), Closed(500),
                      Open(90 * 60000, 40, "127.7500", "three"), Closed(90 * 60000 + 500),
                      Open(91 * 60000, 40, "145.5000", "four"), Closed(91 * 60000 + 500)});
    THeardChartView* chart = frame.HeardChart;
    // New hits redraw the chart at most every 5 s: a loaded machine may need a little more.
    QTRY_COMPARE_WITH_TIMEOUT(chart->Chart().MostHits(), 2, 15000);
    QCOMPARE(chart->Chart().Layout, THeardChart::Hours);
    // The cell is found by its count, not by a fixed index. With three hits in all, only one cell
    // can hold two.
    int cell = -1;
    for (int i = 0; i < int(chart->Chart().Cells.size()); ++i) {
        if (chart->Chart().Cells[std::size_t(i)].Hits == 2) {
            cell = i;
        }
    }
    // The cell begins at the full hour, 60 minutes into the script, and not at its first hit at
    // 15:30.
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(chart->Chart().Span(cell).first).toLocalTime(),
             ScriptTime(60 * 60000));
    QVERIFY(!frame.WholeRangeButton->isVisible());
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->CellRect(cell).center());
    // Newest first, and without "two", which was heard at 14:00.
    QTRY_COMPARE(Column(frame.HitsView, THistoryHitsModel::Line1),
                 (QStringList{QStringLiteral("four"), QStringLiteral("three")}));
    QTRY_COMPARE(frame.FrequencyView->model()->rowCount(), 2);
    QVERIFY(frame.WholeRangeButton->isVisible());
    QVERIFY2(frame.HourLabel->text().contains(QStringLiteral("15:00 to 16:00")),
             qPrintable(frame.HourLabel->text()));
    // The chart still shows the whole range.
    QCOMPARE(chart->Chart().MostHits(), 2);

    // The button takes the hour away again: all three hits are back and it hides itself.
    QTest::mouseClick(frame.WholeRangeButton, Qt::LeftButton);
    QTRY_COMPARE(frame.HitsView->model()->rowCount(), 3);
    QVERIFY(!frame.WholeRangeButton->isVisible());
}

void TestActivityFrame::saveCsv_throughItsDialog_writesTheViewShownInItsOrder()
{
    TPage page;
    page.Play(ThreeFrequencies());
    // Goes the user's way: click, dialog, name, accept. The click has to return while the dialog
    // is open, or the code after it could not reach the dialog.
    auto saveThroughDialog = [&](const QString& name) {
        QTest::mouseClick(page.Frame.SaveCsvButton, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = Shown<QFileDialog>(QStringLiteral("SaveCsvDialog"))),
                                 5000);
        QVERIFY(dialog->isModal());
        dialog->selectFile(page.Dir.filePath(name));
        // QFileDialog makes accept() protected while it is public in QDialog. It is virtual, so
        // the call through the base still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    };

    saveThroughDialog(QStringLiteral("hits.csv"));
    // The hits are still being written when the dialog has been accepted. The file is complete
    // only when the progress is hidden again, so it is read after that.
    QVERIFY(page.Frame.ExportProgress->isVisible());
    QTRY_VERIFY(!page.Frame.ExportProgress->isVisible());
    const QList<QStringList> hits = ReadFile(page.Dir.filePath(QStringLiteral("hits.csv")));
    // A line of headings and the six hits, in the list's order: the newest, 160.0000, comes first
    // and the oldest, 145.5000, last.
    QCOMPARE(hits.size(), 7);
    QCOMPARE(hits[0][0], QStringLiteral("Began"));
    QCOMPARE(hits[1][1], QStringLiteral("160.0000"));
    QCOMPARE(hits[6][1], QStringLiteral("145.5000"));

    // The tab that is open decides what is saved.
    page.Frame.ViewTabs->setCurrentWidget(page.Frame.FrequencyView);
    QTRY_COMPARE(page.Frame.FrequencyView->model()->rowCount(), 3);
    page.Frame.FrequencyView->sortByColumn(THistoryFrequencyModel::Hits, Qt::DescendingOrder);
    // Named without a suffix, and read back as frequencies.csv: the dialog adds it. There is no
    // wait here, as this view's file has to be there when the dialog is accepted.
    saveThroughDialog(QStringLiteral("frequencies"));
    const QList<QStringList> frequencies =
        ReadFile(page.Dir.filePath(QStringLiteral("frequencies.csv")));
    QCOMPARE(frequencies.size(), 4);
    QCOMPARE(frequencies[0][0], QStringLiteral("Frequency (MHz)"));
    // The order of the sorted view, by 3, 2 and 1 hits, and not the order of the frequencies.
    QCOMPARE((QStringList{frequencies[1][0], frequencies[2][0], frequencies[3][0]}),
             (QStringList{QStringLiteral("127.7500"), QStringLiteral("160.0000"),
                          QStringLiteral("145.5000")}));
    QCOMPARE(frequencies[1][1], QStringLiteral("3"));
    // Its hits' time heard and longest in seconds, and the last one's line.
    QCOMPARE(frequencies[1].mid(2, 2), (QStringList{QStringLiteral("1.5"), QStringLiteral("0.5")}));
    QCOMPARE(frequencies[1][6], QStringLiteral("127.7500"));
}

void TestActivityFrame::saveCsv_thatFails_showsWhyAndKeepsTheHistory()
{
    TPage page;
    page.Play(ThreeFrequencies());
    // A path below something that is a file, not a folder, so nothing can be created there.
    const QString path = PathUnderAFile(page.Dir.path(), QStringLiteral("hits.csv"));

    page.Frame.SaveCsv(path);
    QMessageBox* box = nullptr;
    // The message comes in a window of its own some time after the call, so it is waited for by
    // name.
    QTRY_VERIFY_WITH_TIMEOUT((box = Shown<QMessageBox>(QStringLiteral("ErrorBox"))), 5000);
    QVERIFY2(box->text().contains(path), qPrintable(box->text()));
    box->close();
    QVERIFY(page.Frame.SaveCsvButton->isEnabled());
    QCOMPARE(page.Frame.HitsView->model()->rowCount(), 6);
    // Read from the history's file itself, not from the page's list: the failed export took
    // nothing away.
    QCOMPARE(StoredHits(page.Path).size(), 6);
}

void TestActivityFrame::clear_asksFirst_thenClearsWhatIsOlderOrAll()
{
    TPage page;
    page.Play(ThreeFrequencies());
    // Answers the question once: clear chooses between the buttons Clear and Cancel, all between
    // the two radio buttons, and before is the time for "older", which does not matter when all is
    // set.
    auto answer = [&](bool clear, bool all, const QDateTime& before) {
        QTest::mouseClick(page.Frame.ClearButton, Qt::LeftButton);
        QDialog* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = page.Frame.findChild<QDialog*>(QStringLiteral("ClearConfirmBox"))) &&
                box->isVisible(),
            5000);
        QVERIFY(box->isModal());
        box->findChild<QRadioButton*>(all ? QStringLiteral("ClearAllButton")
                                          : QStringLiteral("ClearOlderButton"))
            ->setChecked(true);
        box->findChild<QDateTimeEdit*>(QStringLiteral("ClearBeforeEdit"))->setDateTime(before);
        // The button is found by its exact text. The loop stops at the click, as the box closes
        // then and its other buttons may go with it.
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->text() == (clear ? QStringLiteral("Clear") : QStringLiteral("Cancel"))) {
                button->click();
                break;
            }
        }
        // Waits until the box is gone and not just hidden, so that the next call cannot find the
        // old one.
        QTRY_VERIFY_WITH_TIMEOUT(!page.Frame.findChild<QDialog*>(), 5000);
    };

    // Cancelled with "all" chosen, the worst case. The short wait gives a clear that should not
    // happen the time to show in the file.
    answer(false, true, {});
    QTest::qWait(100);
    QCOMPARE(StoredHits(page.Path).size(), 6);
    // The edit counts in minutes: the hits of the script's first three minutes go.
    answer(true, false, ScriptTime(3 * 60000));
    // The six hits began within the first six seconds after 14:00, all older than 14:03.
    QTRY_COMPARE(page.Frame.HitsView->model()->rowCount(), 0);
    page.Play(TScript{Open(4 * 60000, 40, "127.7500", "kept")}, 1);
    // The same limit again: the hit of 14:04 is newer and stays.
    answer(true, false, ScriptTime(3 * 60000));
    QTest::qWait(100);
    QCOMPARE(page.Frame.HitsView->model()->rowCount(), 1);
    // "All" takes the open hit as well, from both views and from the file.
    answer(true, true, {});
    QTRY_COMPARE(page.Frame.HitsView->model()->rowCount(), 0);
    QTRY_COMPARE(page.Frame.FrequencyView->model()->rowCount(), 0);
    QCOMPARE(StoredHits(page.Path), QStringList());
    // The squelch still open after a clear: the next tick begins a new hit.
    page.Play(TScript{Open(5 * 60000, 40, "127.7500", "again")}, 1);
    QCOMPARE(page.Frame.HitsView->model()->index(0, THistoryHitsModel::Line1).data().toString(),
             QStringLiteral("again"));
}

void TestActivityFrame::clear_namesARecordingThatCannotBeRemoved_inTheLineOnly()
{
    TPage page;
    QVector<THitWritten> rows;
    // StoreRecording needs a hit as the history has written it, and this signal hands those out.
    QObject::connect(&page.History, &THitHistory::Written,
                     [&rows](const QVector<THitWritten>& written) { rows << written; });
    page.Play(ThreeFrequencies());
    QTRY_VERIFY(!rows.isEmpty());
    // A "file" that no removal takes: a folder with something in it.
    TRecordingFacts facts;
    facts.Path = QStringLiteral("recordings/2024/05/01/stuck.opus");
    // The path is relative to the history's folder. The innermost folder, "inside", keeps
    // stuck.opus from being empty.
    QVERIFY(QDir(page.Dir.path()).mkpath(facts.Path + QStringLiteral("/inside")));
    // Set up before the call, so that the signal cannot be missed. The clear must come after it,
    // or the history would not yet know of a recording to remove.
    QSignalSpy stored(&page.History, &THitHistory::RecordingsWritten);
    page.History.StoreRecording(rows.first(), facts);
    QVERIFY(stored.wait(5000));

    QSignalSpy cleared(&page.History, &THitHistory::Cleared);
    page.Frame.ClearButton->click();
    QDialog* box = nullptr;
    QTRY_VERIFY((box = Shown<QDialog>(QStringLiteral("ClearConfirmBox"))));
    box->findChild<QRadioButton*>(QStringLiteral("ClearAllButton"))->setChecked(true);
    box->findChild<QAbstractButton*>(QStringLiteral("ClearConfirmButton"))->click();
    QVERIFY(cleared.wait(5000));
    // The hits go even though the recording stays behind.
    QTRY_COMPARE(page.Frame.HitsView->model()->rowCount(), 0);
    const QString stuck = QDir::toNativeSeparators(QDir(page.Dir.path()).filePath(facts.Path));
    const QString line = page.Frame.StatusLabel->text();
    // The full path stands in the line exactly once, in the notation of the platform.
    QVERIFY2(line.count(stuck) == 1, qPrintable(line));
    QVERIFY(!Shown<QMessageBox>(QStringLiteral("ErrorBox")));
}

void TestActivityFrame::statusLine_tellsOfPausesAndOfAHistoryThatCannotBeWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));
    {
        // A newer Quillfern's file: refused, the hits wait in memory.
        THistoryConnection connection(path, std::chrono::milliseconds(1000));
        QSqlQuery query(connection.Database());
        // One above the current version, so the file counts as newer whatever that version
        // becomes. The block closes the connection before the history opens the file.
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(HistoryVersion + 1)));
    }
    THistorySettings settings = QuickSettings();
    // Room for a single waiting hit, so the three hits below both fill it and go over it.
    settings.HeldLimit = 1;
    THitHistory history(path, settings);
    TActivityLog log;
    history.Follow(log);
    TActivityFrame frame(&log, &history);
    const QLabel* status = frame.StatusLabel;
    QCOMPARE(status->text(),
             QStringLiteral("Logging starts when this page or the LCD Screen page is open."));
    log.Resume(ScriptTime(0));
    QCOMPARE(status->text(), QStringLiteral("Logging."));
    // The script's time 0 is 14:00:00, so 5000 ms is 14:00:05, and the resume at 65000 ms is
    // 14:01:05.
    log.Pause(ScriptTime(5000));
    QCOMPARE(status->text(), QStringLiteral("Logging paused since 2024-05-01 14:00:05: it goes on "
                                            "while this page or the LCD Screen page is open."));
    log.Resume(ScriptTime(65000));
    QCOMPARE(status->text(), QStringLiteral("Logging. Not logged from 2024-05-01 14:00:05 to "
                                            "14:01:05, while neither this page nor the LCD Screen "
                                            "page was open."));
    // Going from one polling page to the other pauses for a moment: that is no gap.
    const QString lastGap = status->text();
    log.Pause(ScriptTime(65200));
    log.Resume(ScriptTime(65300));
    // A pause of 100 ms leaves the line as it was, with the last real gap still named.
    QCOMPARE(status->text(), lastGap);
    log.Pause(ScriptTime(66000));
    // 24 hours after the script's start. The gap now ends on another day, so its end is given with
    // the date; the gap before, within one day, gave only the time.
    log.Resume(ScriptTime(86400000));
    QVERIFY(
        status->text().contains(QStringLiteral("from 2024-05-01 14:01:06 to 2024-05-02 14:00:00")));
    for (int i = 0; i < 3; ++i) {
        ::Play(log, Open(70000 + i * 1000, 40, "127.7500", "x"));
        ::Play(log, Closed(70500 + i * 1000));
    }
    // Of the three hits one waits and two are dropped, as at most one may wait.
    QTRY_VERIFY2(status->text().endsWith(QStringLiteral(
                     " 1 hits wait in memory and are written once it works again. 2 hits were "
                     "dropped that could not be written: at most 1 wait.")),
                 qPrintable(status->text()));
    // The reason stays in the line together with the counts.
    QVERIFY2(status->text().contains(QStringLiteral("made by a newer Quillfern")),
             qPrintable(status->text()));
}

// Makes the main function with a QApplication, which widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestActivityFrame)
#include "tst_activityframe.moc"
