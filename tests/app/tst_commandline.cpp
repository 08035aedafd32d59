// The program's command line, run as a user or a packager runs it: "--help" and "--version"
// answer and exit without a display, "--trace" logs the line before the window starts, every
// other argument is ignored and the window starts.

#include <QProcess>
#include <QTest>

#include <sys/resource.h>

namespace {

// A platform that does not exist: a run that gets as far as the window fails to start it, and
// one that answers on the command line never notices.
const QString NoPlatform = QStringLiteral("quillfern-test-no-such-platform");

struct TRun {
    QProcess::ExitStatus Status = QProcess::NormalExit;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun RunProgram(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), NoPlatform);
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    // Qt ends a program without a platform by abort(): no core file for that.
    process.setChildProcessModifier([] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    });
    process.start(QStringLiteral(QUILLFERN_PROGRAM), arguments);
    TRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.Status = process.exitStatus();
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void version_printsNameAndVersion_exits0_data();
    void version_printsNameAndVersion_exits0();
    void help_namesProgramPurposeAndBothOptions_exits0_data();
    void help_namesProgramPurposeAndBothOptions_exits0();
    void otherArguments_ignored_windowStarts_data();
    void otherArguments_ignored_windowStarts();
    void trace_logsToStandardError_windowStarts_data();
    void trace_logsToStandardError_windowStarts();
};

void TestCommandLine::version_printsNameAndVersion_exits0_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("alone") << QStringList{QStringLiteral("--version")};
    QTest::newRow("after other arguments")
        << QStringList{QStringLiteral("extra"), QStringLiteral("-x"), QStringLiteral("--version")};
    QTest::newRow("first of the two")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--help")};
}

void TestCommandLine::version_printsNameAndVersion_exits0()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Status, QProcess::NormalExit);
    QCOMPARE(run.ExitCode, 0);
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
    QVERIFY2(lines.value(1).contains("BC780XLT radio scanner"), run.Out.constData());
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
}

void TestCommandLine::otherArguments_ignored_windowStarts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")};
    QTest::newRow("near misses") << QStringList{QStringLiteral("-version"), QStringLiteral("-h"),
                                                QStringLiteral("--versions"),
                                                QStringLiteral("--help=all")};
    QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("--version")};
}

void TestCommandLine::otherArguments_ignored_windowStarts()
{
    QFETCH(QStringList, arguments);
    const TRun run = RunProgram(arguments);
    QCOMPARE(run.Out, QByteArray());
    // Qt's own report that it could not open a window on the platform that does not exist.
    QVERIFY2(run.Err.contains(NoPlatform.toLatin1()), run.Err.constData());
    QVERIFY2(run.Err.contains("no Qt platform plugin could be initialized"), run.Err.constData());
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
    QCOMPARE(run.Err.contains("quillfern.link: trace on: Quillfern " QUILLFERN_VERSION), traced);
    QVERIFY2(run.Err.contains("no Qt platform plugin could be initialized"), run.Err.constData());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
