// Hamlib's own client against the rig server on the simulated scanner: rigctl with its network
// model ("NET rigctl", model 2), directly and through rigctld chained behind Quillfern.

#include "tests/station/RigRig.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {

// rigctl exits 0 also when a command failed: what it printed is the result.
struct TRun {
    // True once the program is no longer running, whatever its result; false when it had to be
    // killed at the time limit, so that Out and Err hold only what it printed until then.
    bool Finished = false;
    QByteArray Out;
    QByteArray Err;
};

// Runs the program while the event loop keeps serving it.
TRun Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    TRun run;
    // The rig server lives in this same thread. qWaitFor keeps its sockets and timers served while
    // the program waits for answers; a blocking waitForFinished() here would leave the client
    // without replies until the time limit.
    run.Finished = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished();
    }
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QString Endpoint(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Binding to port 0 lets the system choose an unused port. The probe stops listening when it goes
// out of scope, which leaves the number for rigctld to bind.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

// Four commands in one call: STRENGTH is the argument of "l", not a command. "m" prints two lines,
// mode and passband, so the four commands give six lines of readings and then the blank one.
const QStringList Readings{QStringLiteral("f"),       QStringLiteral("m"),
                           QStringLiteral("l"),       QStringLiteral("STRENGTH"),
                           QStringLiteral("get_dcd"), QStringLiteral("get_info")};
// What the simulator holds: 118.35 MHz, AM, level 159 (S9 + 17 dB), squelch open.
// rigctl writes a blank line after the information text.
const QByteArray ReadingsOut = "118350000\nAM\n8000\n17\n1\nBC780XLT 1.05, 2.00 (1.07)\n\n";

} // namespace

class TestRigctl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rigctl_printsWhatTheScannerHolds();
    void rigctl_tunes_whenAllowed();
    void rigctldChained_answersTheSame();

private:
    QString Rigctl;
    QString Rigctld;
};

// A skip in initTestCase() skips the whole class, so the tests below can take both paths as found.
void TestRigctl::initTestCase()
{
    Rigctl = QStandardPaths::findExecutable(QStringLiteral("rigctl"));
    Rigctld = QStandardPaths::findExecutable(QStringLiteral("rigctld"));
    if (Rigctl.isEmpty() || Rigctld.isEmpty()) {
        QSKIP("Hamlib's rigctl and rigctld are not installed (Debian: libhamlib-utils).");
    }
}

void TestRigctl::rigctl_printsWhatTheScannerHolds()
{
    TRigRig rig;
    QVERIFY(rig.Listening);
    const TRun run = Run(Rigctl, QStringList{QStringLiteral("-m"), QStringLiteral("2"),
                                             QStringLiteral("-r"), Endpoint(rig.Server.Port())} +
                                     Readings);
    QVERIFY(run.Finished);
    QCOMPARE(run.Out, ReadingsOut);
    QVERIFY2(!run.Err.contains("error"), run.Err.constData());
    // Heard() leaves out the poll's own commands. An empty list shows that reading through Hamlib
    // sends the scanner nothing extra.
    QCOMPARE(rig.Heard(), QList<QByteArray>{});
}

void TestRigctl::rigctl_tunes_whenAllowed()
{
    TRigRig rig;
    const QStringList connect{QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                              Endpoint(rig.Server.Port())};
    const QStringList tune{QStringLiteral("F"), QStringLiteral("162550000"), QStringLiteral("f")};

    // Tuning is off at first: the server refuses "F", and the "f" after it still prints the old
    // frequency. The refusal is looked for in both streams together.
    TRun run = Run(Rigctl, connect + tune);
    QVERIFY2((run.Out + run.Err).contains("Command rejected by the rig"), run.Out.constData());
    QVERIFY(run.Out.endsWith("118350000\n"));
    QCOMPARE(rig.Heard(), QList<QByteArray>{});

    rig.Server.SetTuningAllowed(true);
    run = Run(Rigctl, connect + tune);
    // A successful "F" prints nothing, so the output is the answer to "f" alone.
    QCOMPARE(run.Out, QByteArray("162550000\n"));
    // The scanner takes hundreds of hertz in eight digits: 162550000 / 100 = 1625500, sent as
    // 01625500.
    QCOMPARE(rig.Heard(), QList<QByteArray>{"RF01625500"});
    QCOMPARE(rig.Sim.Frequency(), quint32(1625500));
}

void TestRigctl::rigctldChained_answersTheSame()
{
    TRigRig rig;
    const quint16 port = FreePort();
    QProcess rigctld;
    rigctld.start(Rigctld,
                  {QStringLiteral("-m"), QStringLiteral("2"), QStringLiteral("-r"),
                   Endpoint(rig.Server.Port()), QStringLiteral("-T"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("-t"), QString::number(port)});
    QVERIFY(rigctld.waitForStarted());
    // A started process need not be listening yet, so connections are tried until one succeeds.
    // Each try blocks for at most 100 ms, and between tries the event loop runs, so the rig server
    // can answer rigctld meanwhile.
    const bool listening = QTest::qWaitFor(
        [&] {
            QTcpSocket knock;
            knock.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
            return knock.waitForConnected(100);
        },
        10000);
    QVERIFY2(listening, rigctld.readAllStandardError().constData());

    const TRun run = Run(Rigctl, QStringList{QStringLiteral("-m"), QStringLiteral("2"),
                                             QStringLiteral("-r"), Endpoint(port)} +
                                     Readings);
    // rigctld is stopped before the results are compared, because a failed comparison leaves the
    // function at once. The kill happens only when terminate() has not ended it within 5 s; the
    // comma expression then yields the result of the second wait.
    rigctld.terminate();
    QVERIFY(rigctld.waitForFinished(5000) || (rigctld.kill(), rigctld.waitForFinished()));
    QVERIFY(run.Finished);
    QCOMPARE(run.Out, ReadingsOut);
}

QTEST_MAIN(TestRigctl)
#include "tst_rigctl.moc"
