// CSV: cells by kind (guarded text, locale-free numbers, times with their offset), quoting, the
// table of the banks read back, and writes that fail.

#include "CsvReader.h"
#include "tests/ActivityScript.h"

#include "station/BankCsv.h"
#include "ui/banks/ChannelTexts.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <clocale>

#include <unistd.h>

using Records = QList<QStringList>;

namespace {

// A comma for a decimal separator, in Qt and in the C library, for the life of the guard.
struct TCommaLocale {
    // setlocale with a null pointer only asks for the current name. The text it returns may be
    // overwritten by the next call, so it is copied into a QByteArray before the locale changes.
    TCommaLocale() : Before(std::setlocale(LC_ALL, nullptr))
    {
        // Where this locale is not installed, setlocale returns null and leaves the C library as
        // it was; the Qt default on the next line changes regardless.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~TCommaLocale()
    {
        // Qt's default ends up as the C locale, whatever it was before, while the C library gets
        // its saved name back.
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, Before.constData());
    }
    QByteArray Before;
};

// Writes the table to bytes and parses them again. Bytes that do not parse become a single record
// with one telling cell, so the caller's comparison fails with readable text instead of touching
// an empty optional.
Records ReadBack(const TCsvTable& table)
{
    const std::optional<Records> records = ReadCsv(CsvDocument(table));
    return records.value_or(Records{{QStringLiteral("not CSV")}});
}

// The literals are taken as UTF-8, so "Café" arrives as four characters.
QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

} // namespace

class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void text_isGuardedWhereASpreadsheetWouldRunIt_data();
    void text_isGuardedWhereASpreadsheetWouldRunIt();
    void numbersAndTimes_areTheSameInEveryLocale();
    void time_carriesItsUtcOffset_data();
    void time_carriesItsUtcOffset();
    void document_quotesWhereCsvNeedsIt();
    void banks_readBackOneRowPerChannelAsTheScannerSentThem();
    void write_replacesTheFileWithTheDocument();
    void write_failure_namesTheFileAndChangesNothing_data();
    void write_failure_namesTheFileAndChangesNothing();
    void write_toAFullDisk_saysSoAndKeepsTheFileThatWasThere_data();
    void write_toAFullDisk_saysSoAndKeepsTheFileThatWasThere();
};

// The first character that is not a blank decides: =, +, -, @, a tab or a carriage return calls
// for the guard. The apostrophe goes in front of the whole text and the blanks stay, so " =1+1"
// becomes "' =1+1". The same signs further inside, as in "a=b-c", change nothing.
void TestCsv::text_isGuardedWhereASpreadsheetWouldRunIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    auto row = [](const char* name, const char* text, const char* cell) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(cell);
    };
    row("formula", "=1+2", "'=1+2");
    row("plus", "+49 171", "'+49 171");
    row("minus", "-5 dB", "'-5 dB");
    row("at", "@SUM(A1)", "'@SUM(A1)");
    row("tab", "\tx", "'\tx");
    row("carriage return", "\rx", "'\rx");
    row("plain", "Tower North", "Tower North");
    row("sign inside", "a=b-c", "a=b-c");
    row("blank first", " =1+1", "' =1+1");
    row("blanks around", " =1+2 ", "' =1+2 ");
    row("blanks before a sign", "   -5 dB", "'   -5 dB");
    row("blank, then a tab", " \tx", "' \tx");
    row("blanks before text", "  Tower North", "  Tower North");
    row("blanks only", "   ", "   ");
    // A text that already begins with an apostrophe does not get a second one.
    row("apostrophe first", "'x", "'x");
    row("empty", "", "");
}

void TestCsv::text_isGuardedWhereASpreadsheetWouldRunIt()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(CsvText(text), cell);
    // The byte-array form of CsvText must give the same cell. The conversion loses nothing, since
    // the texts in the table are plain ASCII.
    QCOMPARE(CsvText(text.toLatin1()), cell);
}

void TestCsv::numbersAndTimes_areTheSameInEveryLocale()
{
    // The guard must exist before the first conversion below; the next line proves that Qt's half
    // of it took effect.
    TCommaLocale comma;
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // The frequency is a whole number of ten-thousandths of a MHz: 1277500 / 10000 = 127.75,
    // written with four decimals. The value 5 shows that the zeros after the point are filled in.
    QCOMPARE(CsvMhz(1277500), QStringLiteral("127.7500"));
    QCOMPARE(CsvMhz(13000000), QStringLiteral("1300.0000"));
    QCOMPARE(CsvMhz(5), QStringLiteral("0.0005"));
    QCOMPARE(CsvMhz(0), QStringLiteral("0.0000"));
    // Milliseconds become seconds with one decimal: 12345 is 12.345 and rounds down to 12.3, while
    // 12350 lies exactly halfway and goes up to 12.4.
    QCOMPARE(CsvSeconds(12345), QStringLiteral("12.3"));
    QCOMPARE(CsvSeconds(12350), QStringLiteral("12.4"));
    QCOMPARE(CsvSeconds(0), QStringLiteral("0.0"));
    QCOMPARE(CsvSeconds(7200000), QStringLiteral("7200.0"));
    // The sign survives the split into whole seconds and tenths.
    QCOMPARE(CsvSeconds(-1500), QStringLiteral("-1.5"));
    // The zone is a fixed offset of 7200 seconds, so the +02:00 expected below does not depend on
    // the machine's zone or its daylight saving rules.
    const QDateTime time(QDate(2024, 5, 1), QTime(14, 2, 11), QTimeZone(7200));
    QCOMPARE(CsvTime(time), QStringLiteral("2024-05-01T14:02:11+02:00"));
    QCOMPARE(CsvYesNo(true), QStringLiteral("yes"));
    QCOMPARE(CsvYesNo(false), QStringLiteral("no"));
}

void TestCsv::time_carriesItsUtcOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDate date(2024, 12, 31);
    const QTime time(23, 59, 5);
    QTest::newRow("east") << QDateTime(date, time, QTimeZone(3600))
                          << QStringLiteral("2024-12-31T23:59:05+01:00");
    // The offset is -(10800 + 1800) = -12600 seconds. Hours and minutes share the one sign, which
    // gives -03:30.
    QTest::newRow("west, half hour") << QDateTime(date, time, QTimeZone(-(3 * 3600 + 1800)))
                                     << QStringLiteral("2024-12-31T23:59:05-03:30");
    // UTC is written as a numeric offset too, not as the Z that Qt::ISODate would produce.
    QTest::newRow("UTC") << QDateTime(date, time, QTimeZone::utc())
                         << QStringLiteral("2024-12-31T23:59:05+00:00");
    // An invalid time gives an empty cell.
    QTest::newRow("invalid") << QDateTime() << QString();
}

void TestCsv::time_carriesItsUtcOffset()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(CsvTime(time), text);
    // A local time names the same moment once read back, whatever zone this machine is in.
    const QDateTime local = ScriptStart();
    // The comparison is in milliseconds but the text stops at seconds, so ScriptStart() has to
    // fall on a whole second.
    QCOMPARE(QDateTime::fromString(CsvTime(local), Qt::ISODate).toMSecsSinceEpoch(),
             local.toMSecsSinceEpoch());
}

void TestCsv::document_quotesWhereCsvNeedsIt()
{
    TCsvTable table;
    table.Header = Strings({"a", "b"});
    // The cells cover each reason to quote: a comma, a quotation mark, a CR LF pair, a lone LF and
    // a lone CR. The last row has a letter outside ASCII and an empty cell, neither of which needs
    // quotes.
    table.Rows = {Strings({"x,y", "say \"hi\""}), Strings({"two\r\nlines", "plain"}),
                  Strings({"lone\nLF", "lone\rCR"}), Strings({"Café", ""})};
    // The document opens with the UTF-8 byte order mark and ends each record with CR LF. Quotation
    // marks inside a cell are doubled, so say "hi" becomes "say ""hi""", and line breaks inside a
    // cell stay as they were. The mark stands in a literal of its own because the a after it is a
    // hexadecimal digit and would otherwise be read as part of the \xBF escape.
    QCOMPARE(CsvDocument(table), QByteArray("\xEF\xBB\xBF"
                                            "a,b\r\n"
                                            "\"x,y\",\"say \"\"hi\"\"\"\r\n"
                                            "\"two\r\nlines\",plain\r\n"
                                            "\"lone\nLF\",\"lone\rCR\"\r\n"
                                            "Caf\xC3\xA9,\r\n"));
    // Reading back drops the byte order mark and gives the header as the first record.
    QCOMPARE(ReadBack(table), Records({table.Header}) + table.Rows);
}

void TestCsv::banks_readBackOneRowPerChannelAsTheScannerSentThem()
{
    std::vector<TBankExport> banks(BankCount);
    for (int b = 0; b < BankCount; ++b) {
        banks[std::size_t(b)].Index = b;
        banks[std::size_t(b)].Bank.Name = "Bank " + QByteArray(1, BankLetter(b));
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            TChannelInfo& channel = banks[std::size_t(b)].Bank.Channels[std::size_t(slot)];
            channel.Valid = true;
            // Steps of a quarter are exact in binary, so slot 2 is exactly 100.5 and no rounding
            // blurs the expected text. The frequencies repeat in each bank; the bank columns tell
            // the rows apart.
            channel.Frequency = 100 + slot / 4.0L;
        }
    }
    TChannelBank& a = banks[0].Bank;
    a.Name = "Air, \"Band\"";
    a.Channels[0].Frequency = 118.35L;
    // Scanner text passes through the same guard as other text, so this one comes out with an
    // apostrophe in front.
    a.Channels[0].Text = "=cmd|' /C calc'!A0";
    a.Channels[0].Tone = 5;
    a.Channels[0].Att = true;
    a.Channels[0].Beep = true;
    a.Channels[0].Trunk = true;
    // Resetting the channel leaves it with a number and nothing else, which is the case of a
    // channel not read yet.
    a.Channels[1] = TChannelInfo{};
    a.Channels[1].Number = "002";
    a.Channels[2].LockOut = true;
    a.Channels[2].Rec = true;
    // This tone gets an empty cell below, in contrast to 5 (CTCSS:5), 50 (DCS:50) and an untouched
    // one (Off).
    a.Channels[2].Tone = 200;
    a.Channels[3].Tone = 50;
    banks[0].Priority = "003";
    // The byte E9 is é in Latin-1 and would be invalid as UTF-8 here; the expected "Café" shows
    // which way it is decoded.
    banks[9].Bank.Name = "Caf\xe9";
    banks[9].Bank.Channels[49].Frequency = 1300;
    banks[9].Bank.Channels[49].Text = "-10 dB, far";
    // Priority channels are numbered across all banks: bank index 9, slot 49 is 9 * 50 + 49 + 1 =
    // 500.
    banks[9].Priority = "500";

    // The guard covers the export, so a frequency written through the current locale would show up
    // as 118,3500.
    TCommaLocale comma;
    const Records records = ReadBack(BanksCsv(banks, ToneTexts()));
    // The header is record 0, so the record of a channel has the channel's own number as its
    // index.
    QCOMPARE(records.size(), 1 + ChannelCount);
    QCOMPARE(records[0], Strings({"Bank", "Bank name", "Channel", "Frequency (MHz)", "Text", "Tone",
                                  "Att", "L/O", "Beep", "Rec", "Trunk", "Priority", "Read"}));
    QCOMPARE(records[1], Strings({"A", "Air, \"Band\"", "001", "118.3500", "'=cmd|' /C calc'!A0",
                                  "CTCSS:5", "yes", "no", "yes", "no", "yes", "no", "yes"}));
    // Settings of an unread channel stay empty instead of saying "no", which would claim that they
    // are known to be off. Priority is still "no", because the bank's priority channel is known to
    // be 003.
    QCOMPARE(records[2],
             Strings({"A", "Air, \"Band\"", "002", "", "", "", "", "", "", "", "", "no", "no"}));
    QCOMPARE(records[3], Strings({"A", "Air, \"Band\"", "003", "100.5000", "", "", "no", "yes",
                                  "no", "yes", "no", "yes", "yes"}));
    QCOMPARE(records[4][5], QStringLiteral("DCS:50"));
    QCOMPARE(records[51].mid(0, 4), Strings({"B", "Bank B", "051", "100.0000"}));
    // A bank whose priority channel is not known has it in none of its rows.
    QCOMPARE(records[51][11], QString());
    QCOMPARE(records[500], Strings({"J", "Café", "500", "1300.0000", "'-10 dB, far", "Off", "no",
                                    "no", "no", "no", "no", "yes", "yes"}));
    // Banks A and J have one priority channel each, and the other eight leave the column blank, so
    // two rows say "yes".
    int priorities = 0;
    for (const QStringList& record : records.mid(1)) {
        priorities += record[11] == QStringLiteral("yes");
    }
    QCOMPARE(priorities, 2);
}

void TestCsv::write_replacesTheFileWithTheDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hits.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The old content is longer than the new document, so a write over it without truncation would
    // leave a tail of x behind and fail the comparison.
    old.write(QByteArray(1000, 'x'));
    old.close();

    TCsvTable table;
    table.Header = Strings({"Frequency (MHz)"});
    table.Rows = {Strings({"127.7500"})};
    WriteCsvFile(path, table);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), CsvDocument(table));
    // The listing also shows that no temporary file is left beside the result.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("hits.csv")});
}

void TestCsv::write_failure_namesTheFileAndChangesNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("a path under a regular file") << QStringLiteral("under a file");
    QTest::newRow("a folder without write permission") << QStringLiteral("read-only folder");
}

void TestCsv::write_failure_namesTheFileAndChangesNothing()
{
    QFETCH(QString, where);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    const QByteArray kept("kept as it was");
    if (where == QStringLiteral("under a file")) {
        // The path leads below "plain", a regular file holding the kept bytes, so no file can be
        // created there. The size check confirms this setup.
        path = PathUnderAFile(dir.path(), QStringLiteral("hits.csv"), kept);
        QCOMPARE(QFile(dir.filePath(QStringLiteral("plain"))).size(), kept.size());
    } else {
        if (geteuid() == 0) {
            QSKIP("running as root, which file permissions do not stop");
        }
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        path = folder + QStringLiteral("/hits.csv");
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(kept);
        existing.close();
        // The folder may be read and entered but takes no new entries, while hits.csv itself stays
        // writable. Code that overwrote the file in place would therefore succeed, leave the
        // message empty and fail the test.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    TCsvTable table;
    table.Header = Strings({"Began"});
    // The message stays empty if nothing is thrown, so a write that wrongly succeeds fails the
    // checks that follow.
    QString message;
    try {
        WriteCsvFile(path, table);
    } catch (const ECsvWriteError& error) {
        message = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.contains(QStringLiteral("\"%1\" could not be written").arg(path)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Choose a folder")), qPrintable(message));

    // The file that must survive is the one in the way in the first case, and the earlier hits.csv
    // in the second.
    const QString keeper =
        where == QStringLiteral("under a file") ? dir.filePath(QStringLiteral("plain")) : path;
    QFile after(keeper);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), kept);
    // Write permission comes back so that QTemporaryDir can delete the folder's content. In the
    // other case there is no such folder and the call has no effect.
    QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestCsv::write_toAFullDisk_saysSoAndKeepsTheFileThatWasThere_data()
{
    QTest::addColumn<int>("rows");
    // A few bytes wait in Qt's buffer until the file is committed; many go out and stop short.
    QTest::newRow("a few bytes") << 1;
    // Each row takes 17 bytes ("001,Tower North" and CR LF), so 5000 rows are 85000 bytes, more
    // than the 65536 of the whole file system. A single row with header and byte order mark makes
    // 34.
    QTest::newRow("more than the disk holds") << 5000;
}

void TestCsv::write_toAFullDisk_saysSoAndKeepsTheFileThatWasThere()
{
    QFETCH(int, rows);
    // The variable tells the two runs apart: it is empty in the ordinary one, which starts the
    // second, and names the mounted folder in the second.
    const QString disk = qEnvironmentVariable("QUILLFERN_FULL_DISK");
    if (disk.isEmpty()) {
        // This test runs again in a user and mount namespace of its own, on a small file system
        // mounted there over a folder of this one, which it fills.
        if (QProcess::execute(QStringLiteral("unshare"),
                              {QStringLiteral("-Urm"), QStringLiteral("true")}) != 0) {
            // The probe runs a command that does nothing, so a failure means that unshare is
            // absent or the system refuses the namespaces.
            QSKIP("no user namespace for a file system of the test's own");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess run;
        // Messages from mount and the shell land in the same output as the test's own, and so
        // appear in the failure text.
        run.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLFERN_FULL_DISK"), dir.path());
        run.setProcessEnvironment(environment);
        // The shell takes the two arguments after its script as $0 and $1: this program and
        // "function:tag", which makes QTest run just the current row. A failed mount stops before
        // the test, and exec hands the shell's place to it, so the exit code is the test's own.
        run.start(QStringLiteral("unshare"),
                  {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$QUILLFERN_FULL_DISK\" && "
                                  "exec \"$0\" \"$1\""),
                   QCoreApplication::applicationFilePath(),
                   QStringLiteral("%1:%2").arg(QLatin1String(QTest::currentTestFunction()),
                                               QLatin1String(QTest::currentDataTag()))});
        QVERIFY(run.waitForFinished(60000));
        const QByteArray output = run.readAll();
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 output.constData());
        // A skipped test also ends with exit code 0, so the output must show that the row really
        // passed.
        QVERIFY2(output.contains("PASS   : TestCsv::write_toAFullDisk"), output.constData());
        return;
    }

    const QString path = disk + QStringLiteral("/banks.csv");
    const QByteArray kept("kept as it was");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // The earlier file is written while there is still room; the filler then takes the rest.
    QCOMPARE(existing.write(kept), kept.size());
    existing.close();
    QFile filler(disk + QStringLiteral("/filler"));
    // Without a buffer, write() reports what the file system accepted. The loop ends at the first
    // block that is cut short or refused.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size()) {
    }
    filler.close();

    TCsvTable table;
    table.Header = Strings({"Channel", "Text"});
    table.Rows = QList<QStringList>(rows, Strings({"001", "Tower North"}));
    QString message;
    try {
        WriteCsvFile(path, table);
    } catch (const ECsvWriteError& error) {
        message = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.startsWith(
                 QStringLiteral("The CSV file \"%1\" could not be written: the disk is full.")
                     .arg(path)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Nothing was saved.")), qPrintable(message));
    // The file is opened again by name, so this reads whatever stands at that path after the
    // failed write.
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), kept);
    // The list is sorted by name, and a temporary file left by the failed write would appear in
    // it.
    QCOMPARE(QDir(disk).entryList(QDir::Files),
             (QStringList{QStringLiteral("banks.csv"), QStringLiteral("filler")}));
}

QTEST_MAIN(TestCsv)
#include "tst_csv.moc"
