// The "Activity" page: its two views on the log, sorting by a click, Save as CSV through its
// dialog and when the write fails, Clear only after asking, and the line that tells of pauses
// and dropped hits.

#include "CsvReader.h"
#include "tests/ActivityScript.h"

#include "station/ActivityModels.h"
#include "ui/activity/ActivityUnit.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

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
    TScript script;
    const char* heard[] = {"145.5000", "127.7500", "127.7500", "160.0000", "127.7500", "160.0000"};
    int at = 0;
    for (const char* frq : heard) {
        script << Open(at, 40, frq, frq) << Closed(at + 500);
        at += 1000;
    }
    return script;
}

QStringList Column(const QTableView* view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        texts << view->model()->index(row, column).data().toString();
    }
    return texts;
}

void ClickHeader(QTableView* view, int column)
{
    QHeaderView* header = view->horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

struct TPage {
    TPage() : Frame(&Log)
    {
        Frame.resize(602, 484);
        Frame.show();
    }
    TActivityLog Log;
    TActivityFrame Frame;
};

} // namespace

class TestActivityFrame : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void page_showsTheLogInItsTwoViews();
    void frequencyView_sortsByTheColumnClicked();
    void saveCsv_throughItsDialog_writesTheViewShownInItsOrder();
    void saveCsv_thatFails_showsWhyAndKeepsTheLog();
    void clear_asksFirst_andEmptiesOnlyWhenConfirmed();
    void statusLine_tellsOfPausesAndDroppedHits();
};

void TestActivityFrame::initTestCase()
{
    // The save dialog keeps its history in the user's settings: here in Qt's test locations.
    const QString settings =
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QVERIFY2(QStandardPaths::isTestModeEnabled() && settings.contains(QLatin1String("/.qttest/")),
             qPrintable(settings));
}

void TestActivityFrame::page_showsTheLogInItsTwoViews()
{
    TPage page;
    TActivityFrame& frame = page.Frame;
    QCOMPARE(frame.objectName(), QStringLiteral("ActivityFrame"));
    QCOMPARE(frame.findChild<QTableView*>(QStringLiteral("HitsView")), frame.HitsView);
    QCOMPARE(frame.findChild<QTableView*>(QStringLiteral("FrequencyView")), frame.FrequencyView);
    QCOMPARE(frame.findChild<QPushButton*>(QStringLiteral("SaveCsvButton"))->text(),
             QStringLiteral("Save as CSV\u2026"));
    QCOMPARE(frame.findChild<QPushButton*>(QStringLiteral("ClearButton"))->text(),
             QStringLiteral("Clear"));
    QCOMPARE(frame.StatusLabel->textFormat(), Qt::PlainText);
    QCOMPARE(frame.ViewTabs->currentWidget(), frame.HitsView);
    QCOMPARE(frame.ViewTabs->tabText(1), QStringLiteral("By frequency"));

    Play(page.Log, ThreeFrequencies());
    Play(page.Log, Open(9000, 80, "170.0000", "<i>live</i>"));
    QCOMPARE(frame.HitsView->model()->rowCount(), 7);
    QCOMPARE(Column(frame.HitsView, THitsModel::Line1).first(), QStringLiteral("<i>live</i>"));
    QVERIFY(
        Column(frame.HitsView, THitsModel::Duration).first().endsWith(QStringLiteral("going on")));
    QCOMPARE(Column(frame.FrequencyView, TFrequencyModel::Frequency),
             (QStringList{QStringLiteral("127.7500"), QStringLiteral("145.5000"),
                          QStringLiteral("160.0000"), QStringLiteral("170.0000")}));

    // The hit that goes on is drawn in bold: wider than the same text drawn plain.
    Play(page.Log, TScript{Closed(9500), Open(10000, 80, "170.0000", "<i>live</i>")});
    QStyleOptionViewItem option;
    option.initFrom(frame.HitsView);
    auto width = [&](int row) {
        const QModelIndex cell = frame.HitsView->model()->index(row, THitsModel::Line1);
        return frame.HitsView->itemDelegate()->sizeHint(option, cell).width();
    };
    QVERIFY2(width(0) > width(1), qPrintable(QStringLiteral("%1 %2").arg(width(0)).arg(width(1))));
    Play(page.Log, Closed(11000));
    QCOMPARE(width(0), width(1));
}

void TestActivityFrame::frequencyView_sortsByTheColumnClicked()
{
    TPage page;
    Play(page.Log, ThreeFrequencies());
    page.Frame.ViewTabs->setCurrentWidget(page.Frame.FrequencyView);
    QTableView* view = page.Frame.FrequencyView;
    QVERIFY(QTest::qWaitForWindowExposed(&page.Frame));

    ClickHeader(view, TFrequencyModel::Hits);
    QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), int(TFrequencyModel::Hits));
    const QStringList ascending{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    const QStringList descending{QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")};
    const QStringList byHits = Column(view, TFrequencyModel::Hits);
    QVERIFY2(byHits == ascending || byHits == descending, qPrintable(byHits.join(u' ')));
    ClickHeader(view, TFrequencyModel::Hits);
    QCOMPARE(Column(view, TFrequencyModel::Hits), byHits == ascending ? descending : ascending);

    // A new hit moves its row where the order puts it.
    view->sortByColumn(TFrequencyModel::Hits, Qt::DescendingOrder);
    for (int at = 7000; at < 10000; at += 1000) {
        Play(page.Log, TScript{Open(at, 40, "145.5000", "x"), Closed(at + 500)});
    }
    QCOMPARE(Column(view, TFrequencyModel::Frequency),
             (QStringList{QStringLiteral("145.5000"), QStringLiteral("127.7500"),
                          QStringLiteral("160.0000")}));

    ClickHeader(view, TFrequencyModel::LastHeard);
    const QStringList lastHeard = Column(view, TFrequencyModel::LastHeard);
    QStringList sorted = lastHeard;
    std::sort(sorted.begin(), sorted.end());
    QVERIFY(lastHeard == sorted || lastHeard == QStringList(sorted.rbegin(), sorted.rend()));
}

void TestActivityFrame::saveCsv_throughItsDialog_writesTheViewShownInItsOrder()
{
    TPage page;
    Play(page.Log, ThreeFrequencies());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto saveThroughDialog = [&](const QString& name) {
        QTest::mouseClick(page.Frame.SaveCsvButton, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = Shown<QFileDialog>(QStringLiteral("SaveCsvDialog"))),
                                 5000);
        QVERIFY(dialog->isModal());
        dialog->selectFile(dir.filePath(name));
        static_cast<QDialog*>(dialog)->accept();
    };

    saveThroughDialog(QStringLiteral("hits.csv"));
    const QList<QStringList> hits = ReadFile(dir.filePath(QStringLiteral("hits.csv")));
    QCOMPARE(hits.size(), 7);
    QCOMPARE(hits[0][0], QStringLiteral("Began"));
    QCOMPARE(hits[1][1], QStringLiteral("160.0000"));

    page.Frame.ViewTabs->setCurrentWidget(page.Frame.FrequencyView);
    page.Frame.FrequencyView->sortByColumn(TFrequencyModel::Hits, Qt::DescendingOrder);
    saveThroughDialog(QStringLiteral("frequencies"));
    const QList<QStringList> frequencies =
        ReadFile(dir.filePath(QStringLiteral("frequencies.csv")));
    QCOMPARE(frequencies.size(), 4);
    QCOMPARE(frequencies[0][0], QStringLiteral("Frequency (MHz)"));
    QCOMPARE((QStringList{frequencies[1][0], frequencies[2][0], frequencies[3][0]}),
             (QStringList{QStringLiteral("127.7500"), QStringLiteral("160.0000"),
                          QStringLiteral("145.5000")}));
}

void TestActivityFrame::saveCsv_thatFails_showsWhyAndKeepsTheLog()
{
    TPage page;
    Play(page.Log, ThreeFrequencies());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = PathUnderAFile(dir.path(), QStringLiteral("hits.csv"));

    page.Frame.SaveCsv(path);
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = Shown<QMessageBox>(QStringLiteral("ErrorBox"))), 5000);
    QVERIFY2(box->text().contains(path), qPrintable(box->text()));
    box->close();
    QCOMPARE(page.Log.HitCount(), 6);
    QCOMPARE(page.Frame.HitsView->model()->rowCount(), 6);
    QCOMPARE(page.Log.FrequencyCount(), 3);
}

void TestActivityFrame::clear_asksFirst_andEmptiesOnlyWhenConfirmed()
{
    TPage page;
    Play(page.Log, ThreeFrequencies());
    auto answer = [&](bool clear) {
        QTest::mouseClick(page.Frame.ClearButton, Qt::LeftButton);
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = page.Frame.findChild<QMessageBox*>(QStringLiteral("ClearConfirmBox"))) &&
                box->isVisible(),
            5000);
        QVERIFY(box->text().contains(QStringLiteral("6 hits")));
        QCOMPARE(page.Log.HitCount(), 6);
        for (QAbstractButton* button : box->buttons()) {
            if ((button->text() == QStringLiteral("Clear")) == clear) {
                button->click();
                break;
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(!page.Frame.findChild<QMessageBox*>(), 5000);
    };

    answer(false);
    QCOMPARE(page.Log.HitCount(), 6);
    answer(true);
    QCOMPARE(page.Log.HitCount(), 0);
    QCOMPARE(page.Frame.HitsView->model()->rowCount(), 0);
    QCOMPARE(page.Frame.FrequencyView->model()->rowCount(), 0);
}

void TestActivityFrame::statusLine_tellsOfPausesAndDroppedHits()
{
    TActivityLog log(1);
    TActivityFrame frame(&log);
    const QLabel* status = frame.StatusLabel;
    QCOMPARE(status->text(),
             QStringLiteral("Logging starts when this page or the LCD Screen page is open."));
    log.Resume(ScriptTime(0));
    QCOMPARE(status->text(), QStringLiteral("Logging."));
    log.Pause(ScriptTime(5000));
    QCOMPARE(status->text(), QStringLiteral("Logging paused since 2024-05-01 14:00:05: it goes on "
                                            "while this page or the LCD Screen page is open."));
    log.Resume(ScriptTime(65000));
    QCOMPARE(status->text(), QStringLiteral("Logging. Not logged from 2024-05-01 14:00:05 to "
                                            "14:01:05, while neither this page nor the LCD Screen "
                                            "page was open."));
    log.Pause(ScriptTime(66000));
    log.Resume(ScriptTime(86400000));
    QVERIFY(
        status->text().contains(QStringLiteral("from 2024-05-01 14:01:06 to 2024-05-02 14:00:00")));
    for (int i = 0; i < 3; ++i) {
        Play(log, Open(70000 + i * 1000, 40, "127.7500", "x"));
        Play(log, Closed(70500 + i * 1000));
    }
    QVERIFY2(status->text().endsWith(
                 QStringLiteral(" 2 oldest hits dropped: the log keeps the latest 1.")),
             qPrintable(status->text()));
    log.Clear();
    QVERIFY(!status->text().contains(QStringLiteral("dropped")));
}

QTEST_MAIN(TestActivityFrame)
#include "tst_activityframe.moc"
