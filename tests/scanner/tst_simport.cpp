// The program's serial layer (TComPort on QSerialPort) on the simulated scanner's line: the rate
// it sets reaches the simulator, which answers only at the rate it takes, and a port opened by
// the simulator's stable path hears an unplug and opens again once the device is back.

#include "scanner/ComPort.h"
#include "sim/SimScanner.h"
#include "tests/LinkRig.h"

#include <QTest>

namespace {

// A port on the simulator at this rate, with what it receives collected.
struct SimPort {
    SimPort(const QString& path, qint32 baud)
    {
        TComSettings settings;
        settings.Port = path;
        settings.BaudRate = baud;
        Port.ApplySettings(settings);
        QObject::connect(&Port, &TComPort::RxChar, &Port,
                         [this](int count) { Received += Port.Read(count); });
    }

    TComPort Port;
    QByteArray Received;
};

} // namespace

class TestSimPort : public QObject {
    Q_OBJECT

private slots:
    void portRate_reachesTheSimulator_andOnlyTheAcceptedOneIsAnswered();
    void stablePath_afterUnplugAndReplug_opensTheFreshDevice();
};

void TestSimPort::portRate_reachesTheSimulator_andOnlyTheAcceptedOneIsAnswered()
{
    sim::SimScanner sim;
    sim.SetBaudRate(0);
    sim.SetLive(false);
    sim.SetAcceptedRate(9600);

    SimPort wrong(sim.PortName(), 19200);
    wrong.Port.Open();
    QCOMPARE(sim.LineRate(), 19200);
    wrong.Port.WriteStr("SI\r");
    QTRY_VERIFY_WITH_TIMEOUT(!wrong.Received.isEmpty(), 3000);
    QVERIFY2(!wrong.Received.contains('\r'), wrong.Received.toHex().constData());
    wrong.Port.Close();

    SimPort right(sim.PortName(), 9600);
    right.Port.Open();
    QCOMPARE(sim.LineRate(), 9600);
    right.Port.WriteStr("SI\r");
    QTRY_COMPARE_WITH_TIMEOUT(right.Received, QByteArray("SI BC780XLT,105,200\r"), 3000);
    QCOMPARE(sim.Commands(), QList<QByteArray>({"SI", "SI"}));
}

void TestSimPort::stablePath_afterUnplugAndReplug_opensTheFreshDevice()
{
    sim::SimScanner sim;
    sim.SetBaudRate(0);
    sim.SetLive(false);
    SimPort port(sim.StablePath(), 19200);
    port.Port.Open();
    port.Port.WriteStr("VR\r");
    QTRY_COMPARE_WITH_TIMEOUT(port.Received, QByteArray("VR1.07\r"), 3000);

    sim.HangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!port.Port.Connected(), 3000);
    const QString failure = OpenFailure(port.Port);
    QVERIFY2(failure.contains(QLatin1String("has gone away")), qPrintable(failure));

    sim.Replug();
    port.Port.Open();
    port.Received.clear();
    port.Port.WriteStr("SI\r");
    QTRY_COMPARE_WITH_TIMEOUT(port.Received, QByteArray("SI BC780XLT,105,200\r"), 3000);
    QCOMPARE(sim.Commands(), QList<QByteArray>({"VR", "SI"}));
}

QTEST_GUILESS_MAIN(TestSimPort)
#include "tst_simport.moc"
