// "Save Banks as CSV…" on the bank pages, against the simulated scanner in the real window: the
// file read back against the scanner's content, the traffic (bank readings and "PC " only, banks
// already read not read again, no page marked as read), Stop, a silent scanner, and a file that
// cannot be written.

#include "CsvReader.h"
#include "MainRig.h"
#include "tests/SimChannels.h"

#include "station/CsvWriter.h"
#include "ui/banks/BankExport.h"
#include "ui/banks/BankUnit.h"
#include "ui/banks/ChannelTexts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <chrono>

using Lines = QList<QByteArray>;
using Records = QList<QStringList>;
using namespace std::chrono_literals;

namespace {

constexpr int ExportTimeout = 60000;

template <typename T> T* Shown(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(widget);
        if (found && found->objectName() == QLatin1String(name) && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

QByteArray Letter(int bank)
{
    return QByteArray(1, BankLetter(bank));
}

// The commands of a ReadBank of a bank none of whose channels is cached; a refused "MA" ends
// its channel's read.
Lines Reading(int bank, const QByteArray& restore, int refused = -1)
{
    Lines traffic{"TA B " + Letter(bank), "MA"};
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        const int index = TBC780XLT::ChannelNumber(bank, slot);
        const QByteArray number = ChannelNumberText(index);
        traffic << "MA" + number;
        if (index != refused) {
            traffic << "BA C " + number << "TA C " + number;
        }
    }
    return traffic << restore;
}

QByteArray Restore(const sim::SimScanner& sim)
{
    return "MA" + ChannelNumberText(sim.CurrentChannel());
}

QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The row that the scanner's content gives for a channel that was read.
QStringList ScannerRow(const sim::SimScanner& sim, int index, const QString& bankName, int priority)
{
    const sim::SimChannel channel = sim.Channel(index);
    return QStringList{QString(QLatin1Char(BankLetter(index / ChannelsPerBank))),
                       CsvText(bankName),
                       QString::fromLatin1(ChannelNumberText(index)),
                       CsvMhz(channel.Frequency),
                       CsvText(channel.Text),
                       ToneTexts().value(channel.Tone),
                       YesNo(channel.Att),
                       YesNo(channel.LockOut),
                       YesNo(channel.Beep),
                       YesNo(channel.Rec),
                       YesNo(channel.Trunk),
                       YesNo(index == priority),
                       YesNo(true)};
}

Records ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return ReadCsv(file.readAll()).value_or(Records{});
}

// The main window connected and shown, with bank A's page read by its first showing; the
// traffic so far forgotten.
bool ShowBankA(TMainRig& rig)
{
    rig.Connect();
    rig.Form.show();
    if (!QTest::qWaitForWindowExposed(&rig.Form)) {
        return false;
    }
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet3);
    const TBankFrame* page = rig.Form.BankFrames[0];
    const bool read = QTest::qWaitFor([page] { return page->BankList->isVisible(); }, 20000);
    rig.Sim.ClearReceived();
    return read;
}

// Clicks "Save Banks as CSV…" on bank A's page and chooses the file in its dialog.
bool SaveThroughDialog(TMainRig& rig, const QString& path)
{
    QTest::mouseClick(rig.Form.BankFrames[0]->SaveBanksButton, Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = Shown<QFileDialog>("SaveBanksDialog")); }) ||
        !dialog->isModal()) {
        return false;
    }
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();
    return true;
}

int Exports(const TMainRig& rig)
{
    return int(rig.Form.findChildren<TBanksCsvExport*>().size());
}

// Nothing more goes out: a known command after the export is the next one the scanner hears.
bool Fenced(TMainRig& rig)
{
    TBC780XLT* link = rig.Form.Scanner.get();
    link->RunWhenIdle([link] { link->ReadSignalLevel(); });
    return QTest::qWaitFor([&] { return rig.Sim.Commands().endsWith("SG"); });
}

} // namespace

class TestBankExport : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseErrorBoxes(); }

    void save_readsOnlyBanksNotRead_writesWhatTheScannerSent();
    void stop_duringABank_endsAfterIt_savesNothing_nextSaveReadsOnlyTheRest();
    void scannerLostDuringABank_endsTheExport_inOneBox_data();
    void scannerLostDuringABank_endsTheExport_inOneBox();
    void unansweredPriority_isWrittenUnknown_andTheSummarySaysSo();
    void cancelledDialog_sendsNothing_unwritableFile_saysWhyAndWritesNothing();
};

void TestBankExport::save_readsOnlyBanksNotRead_writesWhatTheScannerSent()
{
    TMainRig rig;
    QList<QString> names;
    QList<int> priorities;
    for (int bank = 0; bank < BankCount; ++bank) {
        names << QStringLiteral("Bank ") + QLatin1Char(BankLetter(bank)) + QStringLiteral(" ops");
        priorities << TBC780XLT::ChannelNumber(bank, (bank * 7) % ChannelsPerBank);
    }
    names[1] = QStringLiteral("-Air, \"Band\"");
    // Bank E names a channel of bank A: no row of either is marked for it.
    priorities[4] = 3;
    for (int bank = 0; bank < BankCount; ++bank) {
        rig.Sim.SetBankName(bank, names[bank].toLatin1());
        rig.Sim.SetPriority(bank, priorities[bank]);
    }
    rig.Sim.SetChannel(60, Channel(1183500).Text("Tower, \"N\"").Tone(5).Att().Beep());
    rig.Sim.SetChannel(61, Channel(4625625).Text("=1+2").Tone(143).LockOut().Rec());
    rig.Sim.SetChannel(120, Channel(13000000).Text("Caf\xe9 @5").Tone(60).Trunk());
    rig.Sim.SetReply("MA057", "NG\r");
    QVERIFY(ShowBankA(rig));
    TBankFrame* pageA = rig.Form.BankFrames[0];
    // Changed on the page, not in the scanner: the file has the scanner's value.
    pageA->EntryOfRow(0)->FreqEdit->setText(QStringLiteral("123.4"));

    QPushButton* button = pageA->SaveBanksButton;
    QCOMPARE(button->text(), QStringLiteral("Save Banks as CSV\u2026"));
    QCOMPARE(button->parentWidget(), pageA->Panel1);
    QVERIFY(button->geometry().left() > pageA->ActiveCheck->geometry().right());
    QVERIFY(button->isVisible());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name that looks like a placeholder of the message that names it.
    const QString path = dir.filePath(QStringLiteral("banks %1.csv"));
    QVERIFY(SaveThroughDialog(rig, path));
    QMessageBox* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = Shown<QMessageBox>("SaveBanksDoneBox")), ExportTimeout);
    QVERIFY2(done->text().contains(path), qPrintable(done->text()));
    QVERIFY2(done->text().contains(QStringLiteral(" 1 of them could not be read")),
             qPrintable(done->text()));
    done->close();
    QCOMPARE(ErrorBoxCount(), 0);
    QTRY_COMPARE(Exports(rig), 0);

    // Bank A, read by its page, costs only its priority channel; the others are read once each.
    const QByteArray restore = Restore(rig.Sim);
    Lines expected{"PC A"};
    for (int bank = 1; bank < BankCount; ++bank) {
        expected << Reading(bank, restore, 56) << "PC " + Letter(bank);
    }
    QCOMPARE(rig.Sim.Commands(), expected);

    const Records records = ReadFile(path);
    QCOMPARE(records.size(), 1 + ChannelCount);
    QCOMPARE(records[0].size(), 13);
    for (int index = 0; index < ChannelCount; ++index) {
        const int bank = index / ChannelsPerBank;
        if (index == 56) {
            continue;
        }
        QCOMPARE(records[1 + index], ScannerRow(rig.Sim, index, names[bank], priorities[bank]));
    }
    QCOMPARE(records[57],
             Strings({"B", "'-Air, \"Band\"", "057", "", "", "", "", "", "", "", "", "no", "no"}));
    QCOMPARE(records[61], Strings({"B", "'-Air, \"Band\"", "061", "118.3500", "Tower, \"N\"",
                                   "CTCSS:5", "yes", "no", "yes", "no", "no", "no", "yes"}));
    QCOMPARE(records[62].mid(3, 8),
             Strings({"462.5625", "'=1+2", "Off", "no", "yes", "no", "yes", "no"}));
    QCOMPARE(records[121].mid(3, 3), Strings({"1300.0000", "Café @5", "DCS:60"}));
    int marked = 0;
    for (const QStringList& record : records.mid(1)) {
        marked += record[11] == QStringLiteral("yes");
    }
    QCOMPARE(marked, BankCount - 1);

    // No page was marked as read: bank C's first showing is that of a bank in the link's cache.
    for (int bank = 1; bank < BankCount; ++bank) {
        QVERIFY(!rig.Form.BankFrames[bank]->Loaded());
    }
    rig.Sim.ClearReceived();
    rig.Form.BankPageControl->setCurrentIndex(2);
    const TBankFrame* pageC = rig.Form.BankFrames[2];
    QTRY_VERIFY_WITH_TIMEOUT(pageC->BankList->isVisible(), 20000);
    QCOMPARE(rig.Sim.Commands(),
             (Lines{"SB ACD", "TA B C", "MA", restore, "PC C", "TA B C", "MA", restore}));
}

void TestBankExport::stop_duringABank_endsAfterIt_savesNothing_nextSaveReadsOnlyTheRest()
{
    TMainRig rig;
    QVERIFY(ShowBankA(rig));
    // Slow enough for a look inside each bank's reading.
    rig.Sim.SetLatency(1ms);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("banks.csv"));

    bool secondDialog = false;
    int exportsDuringB = 0;
    QString stopping;
    bool stopEnabled = true;
    TProbe probe([&] {
        const Lines heard = rig.Sim.Commands();
        auto* progress = Shown<QDialog>("SaveBanksProgress");
        if (!progress) {
            return;
        }
        auto* stop = progress->findChild<QPushButton*>(QStringLiteral("StopButton"));
        if (exportsDuringB == 0 && heard.contains("TA B B")) {
            // A second click while an export runs starts none.
            rig.Form.BankFrames[0]->SaveBanksButton->click();
            secondDialog = Shown<QFileDialog>("SaveBanksDialog") != nullptr;
            exportsDuringB = Exports(rig);
        }
        if (stop->isEnabled() && heard.contains("TA B C")) {
            stop->click();
            stopping = progress->findChild<QLabel*>(QStringLiteral("ProgressLabel"))->text();
            stopEnabled = stop->isEnabled();
        }
    });
    QVERIFY(SaveThroughDialog(rig, path));
    QTRY_VERIFY_WITH_TIMEOUT(!stopping.isEmpty(), ExportTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(Exports(rig), 0, ExportTimeout);
    QVERIFY(Fenced(rig));

    QCOMPARE(exportsDuringB, 1);
    QVERIFY(!secondDialog);
    QCOMPARE(stopping, QStringLiteral("Stopping after bank C\u2026"));
    QVERIFY(!stopEnabled);
    QVERIFY(!Shown<QDialog>("SaveBanksProgress"));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!Shown<QMessageBox>("SaveBanksDoneBox"));
    QCOMPARE(ErrorBoxCount(), 0);
    const QByteArray restore = Restore(rig.Sim);
    const Lines expectedStopped = Lines{"PC A"} + Reading(1, restore) + Lines{"PC B"} +
                                  Reading(2, restore) + Lines{"PC C", "SG"};
    QCOMPARE(rig.Sim.Commands(), expectedStopped);

    // The banks read until the Stop are kept: the next save reads only D to J.
    rig.Sim.ClearReceived();
    QVERIFY(SaveThroughDialog(rig, path));
    QTRY_VERIFY_WITH_TIMEOUT(Shown<QMessageBox>("SaveBanksDoneBox"), ExportTimeout);
    Lines expected{"PC A", "PC B", "PC C"};
    for (int bank = 3; bank < BankCount; ++bank) {
        expected << Reading(bank, restore) << "PC " + Letter(bank);
    }
    QCOMPARE(rig.Sim.Commands(), expected);
    QCOMPARE(ReadFile(path).size(), 1 + ChannelCount);
    Shown<QMessageBox>("SaveBanksDoneBox")->close();
}

void TestBankExport::unansweredPriority_isWrittenUnknown_andTheSummarySaysSo()
{
    TMainRig rig;
    rig.Form.LinkReplyTimeout = 500ms;
    QVERIFY(ShowBankA(rig));
    rig.Sim.SetReply("PC C", QByteArray());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("banks.csv"));
    QVERIFY(SaveThroughDialog(rig, path));
    QMessageBox* done = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((done = Shown<QMessageBox>("SaveBanksDoneBox")), ExportTimeout);
    QVERIFY2(done->text().contains(QLatin1String("did not say which channel is the priority "
                                                 "channel of bank C: its Priority cells are "
                                                 "empty")),
             qPrintable(done->text()));
    done->close();

    const Records records = ReadFile(path);
    QCOMPARE(records.size(), 1 + ChannelCount);
    int marked = 0;
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        QCOMPARE(records[1 + TBC780XLT::ChannelNumber(2, slot)][11], QString());
        QCOMPARE(records[1 + TBC780XLT::ChannelNumber(2, slot)][12], YesNo(true));
        const QString next = records[1 + TBC780XLT::ChannelNumber(3, slot)][11];
        QVERIFY(next == YesNo(true) || next == YesNo(false));
        marked += next == YesNo(true);
    }
    // The next bank's priority was answered.
    QCOMPARE(marked, 1);
}

void TestBankExport::scannerLostDuringABank_endsTheExport_inOneBox_data()
{
    QTest::addColumn<bool>("unplug");
    QTest::addColumn<QStringList>("said");
    // Bank C's reading gets no answer to its first command, or the device goes when it is sent.
    QTest::newRow("silent: naming the bank, the port and what to check")
        << false
        << QStringList{QStringLiteral("stopped at bank C: the scanner stopped answering on "
                                      "serial port %1."),
                       QStringLiteral("Nothing was saved."),
                       QStringLiteral("Check that the scanner is switched on")};
    QTest::newRow("unplugged: the hang-up's box alone")
        << true << QStringList{QStringLiteral("has gone away")};
}

void TestBankExport::scannerLostDuringABank_endsTheExport_inOneBox()
{
    QFETCH(bool, unplug);
    QFETCH(QStringList, said);
    TMainRig rig;
    QVERIFY(ShowBankA(rig));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("banks.csv"));
    bool unplugged = false;
    TProbe user([&] {
        if (unplug && !unplugged && rig.Sim.Commands().contains("TA B C")) {
            unplugged = true;
            rig.Sim.HangUp();
        }
    });
    if (!unplug) {
        rig.Sim.SetReply("TA B C", QByteArray());
    }
    QVERIFY(SaveThroughDialog(rig, path));

    QTRY_COMPARE_WITH_TIMEOUT(Exports(rig), 0, ExportTimeout);
    QCOMPARE(unplugged, unplug);
    // The box is posted; a second one would be posted by the same events.
    QTRY_COMPARE(ErrorBoxCount(), 1);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(ErrorBoxCount(), 1);
    const QString text = Shown<QMessageBox>("ErrorBox")->text();
    for (const QString& part : std::as_const(said)) {
        QVERIFY2(text.contains(part.contains(QStringLiteral("%1")) ? part.arg(rig.Sim.PortName())
                                                                   : part),
                 qPrintable(text));
    }
    QVERIFY(!Shown<QDialog>("SaveBanksProgress"));
    QVERIFY(!QFile::exists(path));
    if (!unplug) {
        QVERIFY(Fenced(rig));
        const Lines heard = rig.Sim.Commands();
        QCOMPARE(heard.mid(heard.size() - 2), (Lines{"TA B C", "SG"}));
    }
}

void TestBankExport::cancelledDialog_sendsNothing_unwritableFile_saysWhyAndWritesNothing()
{
    TMainRig rig;
    QVERIFY(ShowBankA(rig));
    QTest::mouseClick(rig.Form.BankFrames[0]->SaveBanksButton, Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = Shown<QFileDialog>("SaveBanksDialog")));
    static_cast<QDialog*>(dialog)->reject();
    QTRY_COMPARE(Exports(rig), 0);
    QVERIFY(Fenced(rig));
    QCOMPARE(rig.Sim.Commands(), Lines{"SG"});

    // A path under a regular file cannot be written, as root too.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = PathUnderAFile(dir.path(), QStringLiteral("banks.csv"));
    QVERIFY(SaveThroughDialog(rig, path));
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = Shown<QMessageBox>("ErrorBox")), ExportTimeout);
    QVERIFY2(box->text().contains(QStringLiteral("\"%1\" could not be written").arg(path)),
             qPrintable(box->text()));
    QVERIFY(!Shown<QMessageBox>("SaveBanksDoneBox"));
    QTRY_COMPARE(Exports(rig), 0);
    QVERIFY(!Shown<QDialog>("SaveBanksProgress"));
    QCOMPARE(QFile(dir.filePath(QStringLiteral("plain"))).size(), 0);
}

QTEST_MAIN(TestBankExport)
#include "tst_bankexport.moc"
