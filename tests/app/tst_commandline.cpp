// The program's command line, run as a user or a packager runs it: "--help" and "--version"
// answer and exit without a display, as does "--list-audio-inputs" (on the test's own sound
// server); "--record-from" needs a device and starts the window; "--trace" logs the line before
// the window starts; every other argument is ignored and the window starts.

#include "tests/SoundServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

// A platform that does not exist: a run that gets as far as the window fails to start it, and
// one that answers on the command line never notices.
const QString NoPlatform = QStringLiteral("quillfern-test-no-such-platform");

// What one run of the program left behind. The defaults stand for a run that gave no result: a
// test that expects exit code 0, 1 or 2 fails on -1, and one that looks for a text in Err fails on
// the empty array.
struct TRun {
    QProcess::ExitStatus Status = QProcess::NormalExit;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the built program once, to its end, with no display to reach and a throwaway home. A
// missing temporary folder, a failed start or a time-out all return an untouched or default TRun
// instead of failing here, so the caller's own checks report it.
TRun RunProgram(const QStringList& arguments)
{
    TRun run;
    // A home of its own: whatever the program stores lands there, never in the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        return run;
    }
    QProcess process;
    // A copy of this process's environment, so the PULSE_ variables that TSoundServer::Start()
    // sets with qputenv() reach the program too. That is how listing the audio inputs sees the
    // test's server; starting from an empty environment would break it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), NoPlatform);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    // Where these are set they take precedence over the folders derived from HOME, so a new HOME
    // alone would not keep the program's files inside the temporary folder.
    for (const char* folder :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        environment.remove(QString::fromLatin1(folder));
    }
    process.setProcessEnvironment(environment);
    // Qt ends a program without a platform by abort(): no core file for that.
    process.setChildProcessModifier([] {
        // This runs in the child between fork and exec: the limit carries over into the program,
        // while the test process keeps its own. Only async-signal-safe calls belong here.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
    // The arguments go over as a list, with no shell between, so an empty string arrives as an
    // argument of its own. The "empty" row of the --record-from test depends on that.
    process.start(QStringLiteral(QUILLFERN_PROGRAM), arguments);
    // Also false when the program could not be started. While it waits, QProcess keeps draining
    // both pipes, so long output cannot block the program.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Status = process.exitStatus();
    run.ExitCode = process.exitCode();
    // The two channels are kept apart, QProcess's default, because the tests check which of them a
    // text went to as well as the text itself.
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

} // namespace

// Each test function starts the real program through RunProgram() and judges it from outside, by
// exit status, exit code and the two output streams. No state passes from one run to the next,
// apart from the sound server's environment variables, which stay set in this process after its
// test.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it calls the one ending in _data first, then the test
    // itself once for each row. Renaming one without the other breaks the pair.
    void version_printsNameAndVersion_exits0_data();
    void version_printsNameAndVersion_exits0();
    void help_namesProgramPurposeAndBothOptions_exits0_data();
    void help_namesProgramPurposeAndBothOptions_exits0();
    void otherArguments_ignored_windowStarts_data();
    void otherArguments_ignored_windowStarts();
    void rigServer_withAddressAndPort_windowStarts_data();
    void rigServer_withAddressAndPort_windowStarts();
    void rigServer_withoutAPort_isRefused_exits2_data();
    void rigServer_withoutAPort_isRefused_exits2();
    void help_namesTheAudioOptions();
    void recordFrom_withoutADevice_saysWhatItNeeds_exits2_data();
    void recordFrom_withoutADevice_saysWhatItNeeds_exits2();
    void recordFrom_withADevice_windowStarts();
    void listAudioInputs_printsEachIdAndDescription_withoutADisplay();
    void trace_logsToStandardError_windowStarts_data();
    void trace_logsToStandardError_windowStarts();
};

void TestCommandLine::version_printsNameAndVersion_exits0_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alone") << QStringList{QStringLiteral("--version")};
    QTest::newRow("after other arguments")
        << QStringList{QStringLiteral("extra"), QStringLiteral("-x"), QStringLiteral("--version")};
    // With both options given, the first decides. The help test has the mirror row, so the two
    // together rule out a fixed preference for either.
    QTest::newRow("first of the two")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")};
}

void TestCommandLine::version_printsNameAndVersion_exits0()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 0);
    // The version macro is a string literal joined to its neighbours by the compiler; a version of
    // 1.2 would make this "quillfern 1.2\n". The whole output must match, final newline included.
    QCOMPARE(run.Out, QByteArray("quillfern " QUILLFERN_VERSION "\n"));
    QCOMPARE(run.Err, QByteArray());
}

void TestCommandLine::help_namesProgramPurposeAndBothOptions_exits0_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alone") << QStringList{QStringLiteral("--help")};
    QTest::newRow("first of the two")
        << QStringList{QStringLiteral("--help"), QStringLiteral("--version")};
}

void TestCommandLine::help_namesProgramPurposeAndBothOptions_exits0()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Err, QByteArray());
    const QList<QByteArray> lines = run.Out.split('\n');
    QVERIFY2(lines.first().startsWith("Usage: quillfern"), run.Out.constData());
    // value(1) gives an empty array when there is no second line, so short output fails the check
    // instead of indexing past the end.
    QVERIFY2(lines.value(1).contains("BC780XLT radio scanner"), run.Out.constData());
    // True when some line, its indentation aside, begins with the option and a space. The space
    // makes it the whole option: a line for "--helpful" does not count as "--help". Since trimming
    // also drops trailing blanks, an option with nothing after it does not count either.
    const auto optionLine = [&lines](const QByteArray& option) {
        for (const QByteArray& line : lines) {
            if (line.trimmed().startsWith(option + ' ')) {
                return true;
            }
        }
        return false;
    };
    QVERIFY2(optionLine("--help"), run.Out.constData());
    QVERIFY2(optionLine("--version"), run.Out.constData());
    QVERIFY2(optionLine("--rig-server"), run.Out.constData());
    QVERIFY2(optionLine("--rig-allow-tuning"), run.Out.constData());
    QVERIFY2(optionLine("--connect"), run.Out.constData());
}

void TestCommandLine::otherArguments_ignored_windowStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")};
    // Four in one run: a single dash, a short form, a longer word and a value attached. If one of
    // them were answered as help or version, standard output would no longer be empty.
    QTest::newRow("near misses") << QStringList{QStringLiteral("-version"), QStringLiteral("-h"),
                                                QStringLiteral("--versions"),
                                                QStringLiteral("--help=all")};
    QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("--version")};
}

// Status and exit code are not compared, because a run that gets as far as the window ends in Qt's
// abort(). Empty standard output and Qt's message are the evidence instead.
void TestCommandLine::otherArguments_ignored_windowStarts()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Out, QByteArray());
    // Qt's own report that it could not open a window on the platform that does not exist.
    QVERIFY2(run.Err.contains(NoPlatform.toLatin1()), run.Err.constData());
    QVERIFY2(run.Err.contains("no Qt platform plugin could be initialized"), run.Err.constData());
}

void TestCommandLine::rigServer_withAddressAndPort_windowStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port") << QStringList{QStringLiteral("--rig-server"), QStringLiteral("4532")};
    // The value is accepted after "=" as well as in the next argument; the rows cover both forms.
    QTest::newRow("address and port") << QStringList{QStringLiteral("--rig-server=127.0.0.1:4533"),
                                                     QStringLiteral("--rig-allow-tuning")};
    QTest::newRow("IPv6") << QStringList{QStringLiteral("--rig-server"),
                                         QStringLiteral("[::1]:4534")};
    QTest::newRow("tuning alone") << QStringList{QStringLiteral("--rig-allow-tuning")};
    QTest::newRow("with --connect") << QStringList{
        QStringLiteral("--connect"), QStringLiteral("--rig-server"), QStringLiteral("4535")};
}

void TestCommandLine::rigServer_withAddressAndPort_windowStarts()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Out, QByteArray());
    QVERIFY2(run.Err.contains("no Qt platform plugin could be initialized"), run.Err.constData());
}

void TestCommandLine::rigServer_withoutAPort_isRefused_exits2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing after it") << QStringList{QStringLiteral("--rig-server")};
    QTest::newRow("no number") << QStringList{QStringLiteral("--rig-server"), QStringLiteral("x")};
    QTest::newRow("port 0") << QStringList{QStringLiteral("--rig-server=0")};
    // One above 65535, the largest port that 16 bits hold; the row before it covers the lower end.
    QTest::newRow("port too large") << QStringList{QStringLiteral("--rig-server=65536")};
    QTest::newRow("not an address")
        << QStringList{QStringLiteral("--rig-server"), QStringLiteral("example.invalid:4532")};
}

void TestCommandLine::rigServer_withoutAPort_isRefused_exits2()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    // Code 2 means the command line was refused, distinct from the 1 that a listing without any
    // input returns.
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QByteArray());
    QVERIFY2(run.Err.startsWith("quillfern: --rig-server needs [ADDR:]PORT"), run.Err.constData());
}

void TestCommandLine::help_namesTheAudioOptions()
{
    const TRun run = RunProgram({QStringLiteral("--help")});
    QCOMPARE(run.ExitCode, 0);
    // The newline and two spaces pin the option to the start of its own line, so a mention within
    // another option's text does not pass.
    QVERIFY2(run.Out.contains("\n  --list-audio-inputs "), run.Out.constData());
    QVERIFY2(run.Out.contains("\n  --record-from DEVICE "), run.Out.constData());
}

void TestCommandLine::recordFrom_withoutADevice_saysWhatItNeeds_exits2_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("last") << QStringList{QStringLiteral("--record-from")};
    QTest::newRow("empty") << QStringList{QStringLiteral("--record-from"), QString()};
}

void TestCommandLine::recordFrom_withoutADevice_saysWhatItNeeds_exits2()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 2);
    QCOMPARE(run.Out, QByteArray());
    QVERIFY2(run.Err.startsWith("quillfern: --record-from needs an audio input"),
             run.Err.constData());
    QVERIFY2(run.Err.contains("--list-audio-inputs"), run.Err.constData());
}

void TestCommandLine::recordFrom_withADevice_windowStarts()
{
    // The device's name is not taken for an option: "--version" after it still answers.
    const TRun window = RunProgram({QStringLiteral("--record-from"), QStringLiteral("USB Audio")});
    QVERIFY2(window.Err.contains(NoPlatform.toLatin1()), window.Err.constData());
    // Here "--help" stands in the device's place. Were it read as an option it would come first
    // and print the help, so the version line shows that it was consumed as a name.
    const TRun version = RunProgram(
        {QStringLiteral("--record-from"), QStringLiteral("--help"), QStringLiteral("--version")});
    QCOMPARE(version.Out, QByteArray("quillfern " QUILLFERN_VERSION "\n"));
}

void TestCommandLine::listAudioInputs_printsEachIdAndDescription_withoutADisplay()
{
    // Its destructor kills the daemon and its helpers however the test is left, be it by a skip, a
    // failed check or the normal end.
    TSoundServer server;
    const QString why = server.Start();
    if (!why.isEmpty()) {
        QSKIP(qPrintable(why));
    }
    const TRun run = RunProgram({QStringLiteral("--list-audio-inputs")});
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 0);
    // Compared as a whole line: the id, a tab, then the description, with nothing before or after.
    QVERIFY2(run.Out.split('\n').contains(QByteArray(TSoundServer::LineInName) + '\t' +
                                          TSoundServer::LineInDescription),
             run.Out.constData());
    // Qt's list leaves the sink's monitor out.
    QVERIFY2(!run.Out.contains(".monitor"), run.Out.constData());

    // With the remapped source unloaded, the server still runs but has only the sink's monitor
    // left, which Qt does not list. The next run therefore tests an empty list, not an unreachable
    // server.
    QVERIFY(server.UnloadLineIn());
    const TRun none = RunProgram({QStringLiteral("--list-audio-inputs")});
    QCOMPARE(none.ExitCode, 1);
    QCOMPARE(none.Out, QByteArray());
    QVERIFY2(none.Err.contains("no audio input"), none.Err.constData());
}

void TestCommandLine::trace_logsToStandardError_windowStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("traced");
    QTest::newRow("asked") << QStringList{QStringLiteral("--trace")} << true;
    QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("--trace")}
                              << false;
}

void TestCommandLine::trace_logsToStandardError_windowStarts()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, traced);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Out, QByteArray());
    // Checks both directions: the line must be there when traced is true and absent when it is
    // false, as for a "--trace" that follows "--".
    QCOMPARE(run.Err.contains("quillfern.link: trace on: Quillfern " QUILLFERN_VERSION), traced);
    QVERIFY2(run.Err.contains("no Qt platform plugin could be initialized"), run.Err.constData());
}

// Uses a QCoreApplication, so the test program itself needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
