// The rig server's group on General Config, in the real window on the simulated scanner: off at
// first, on when chosen and remembered, the programs connected, a port that cannot be bound, and
// the server reading the window's one poll.

#include "station/RigServer.h"
#include "station/ScannerPoll.h"
#include "tests/ui/MainRig.h"
#include "ui/main/RigServerBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.serverPort();
}

void Remember(bool enabled, quint16 port)
{
    QSettings settings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern"));
    settings.clear();
    if (enabled) {
        settings.setValue(QStringLiteral("RigServer/Enabled"), true);
        settings.setValue(QStringLiteral("RigServer/Port"), port);
    }
}

} // namespace

class TestRigServerBox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStart_isOff_andTheTrafficIsUnchanged();
    void turnedOn_listensOnLoopback_showsPrograms_andIsRemembered();
    void portInUse_isSaidNamingThePort_windowGoesOn();
    void lcdPageAndProgram_readOnePoll();
    void box_staysInsideThePage();
};

void TestRigServerBox::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString file =
        QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern")).fileName();
    QVERIFY2(file.contains(QStringLiteral(".qttest")), qPrintable(file));
}

void TestRigServerBox::firstStart_isOff_andTheTrafficIsUnchanged()
{
    Remember(false, 0);
    TMainRig rig;
    rig.Connect();
    TRigServerBox* box = rig.Form.RigServerBox;
    QVERIFY(!box->EnabledCheck->isChecked());
    QVERIFY(!box->TuningCheck->isChecked());
    QCOMPARE(box->PortEdit->value(), 4532);
    QCOMPARE(box->StateLabel->text(), QStringLiteral("Off"));
    QVERIFY(!rig.Form.RigServer->Listening());
    // Nothing polls: the next command is the first thing the scanner hears.
    rig.Form.Scanner->ReadFirmwareVersion();
    QCOMPARE(rig.Sim.Commands(), QList<QByteArray>{"VR"});
}

void TestRigServerBox::turnedOn_listensOnLoopback_showsPrograms_andIsRemembered()
{
    const quint16 port = FreePort();
    Remember(false, 0);
    {
        TMainRig rig;
        // The program's first answer waits for the poll's first tick, one period after it came.
        rig.QuickenPoll();
        rig.Connect();
        TRigServerBox* box = rig.Form.RigServerBox;
        box->PortEdit->setValue(port);
        emit box->PortEdit->editingFinished();
        box->EnabledCheck->click();
        QVERIFY(rig.Form.RigServer->Listening());
        QVERIFY2(box->StateLabel->text().startsWith(
                     QStringLiteral("Listening on 127.0.0.1:%1, [::1]:%1").arg(port)),
                 qPrintable(box->StateLabel->text()));

        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        QVERIFY(client.waitForConnected(3000));
        QTRY_VERIFY2(
            box->StateLabel->text().contains(
                QStringLiteral("1 program connected: 127.0.0.1:%1").arg(client.localPort())),
            qPrintable(box->StateLabel->text()));
        client.write("f\n");
        QByteArray reply;
        QTRY_VERIFY((reply += client.readAll()).endsWith('\n'));
        QCOMPARE(reply, QByteArray::number(qint64(rig.Sim.Frequency()) * 100) + '\n');
    }
    // The next start listens by itself.
    TMainRig again;
    again.Connect();
    QVERIFY(again.Form.RigServerBox->EnabledCheck->isChecked());
    QCOMPARE(again.Form.RigServer->Port(), port);
    Remember(false, 0);
}

void TestRigServerBox::portInUse_isSaidNamingThePort_windowGoesOn()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
    Remember(true, other.serverPort());
    TMainRig rig;
    rig.Connect();
    QVERIFY(!rig.Form.RigServer->Listening());
    const QString state = rig.Form.RigServerBox->StateLabel->text();
    QVERIFY2(state.startsWith(QStringLiteral("Off\n")), qPrintable(state));
    QVERIFY2(state.contains(QStringLiteral("port %1").arg(other.serverPort())), qPrintable(state));
    QCOMPARE(ErrorBoxCount(), 0);
    Remember(false, 0);
}

// With the "LCD Screen" page shown and a program asking as fast as it is answered, the scanner
// hears the window's one poll: "SG", "SQ" and "LCD" once a tick, and nothing more.
void TestRigServerBox::lcdPageAndProgram_readOnePoll()
{
    const quint16 port = FreePort();
    Remember(true, port);
    TMainRig rig;
    rig.QuickenPoll();
    rig.Connect();
    rig.Form.show();
    QVERIFY(rig.Form.RigServer->Listening());
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    QTcpSocket client;
    client.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QVERIFY(client.waitForConnected(3000));
    QTRY_COMPARE(rig.Form.RigServer->Clients().size(), 1);

    QByteArray answers;
    bool asking = true;
    connect(&client, &QTcpSocket::readyRead, &client, [&] {
        answers += client.readAll();
        if (asking) {
            client.write("f\n");
        }
    });
    int ticks = 0;
    connect(rig.Form.Poll, &TScannerPoll::Read, &client, [&ticks] { ++ticks; });
    rig.Sim.ClearReceived();
    client.write("f\n");
    QTRY_VERIFY(ticks >= 10);
    asking = false;

    QList<QByteArray> poll;
    for (int i = 0; i < ticks; ++i) {
        poll << "SG"
             << "SQ"
             << "LCD";
    }
    QCOMPARE(rig.Sim.Commands(), poll);
    // The program asked more often than the poll ticked, and had the scanner's frequency each time.
    QList<QByteArray> lines = answers.split('\n');
    lines.removeLast();
    QVERIFY2(lines.size() > ticks, qPrintable(QString::number(lines.size())));
    const QByteArray frequency = QByteArray::number(qint64(rig.Sim.Frequency()) * 100);
    QCOMPARE(lines, QList<QByteArray>(lines.size(), frequency));
    Remember(false, 0);
}

void TestRigServerBox::box_staysInsideThePage()
{
    Remember(false, 0);
    TMainRig rig;
    rig.Connect();
    rig.Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.Form));
    QWidget* page = rig.Form.TabSheet1;
    const QRect box(rig.Form.RigServerBox->mapTo(page, QPoint(0, 0)),
                    rig.Form.RigServerBox->size());
    QVERIFY2(page->rect().contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(box.x())
                                                        .arg(box.y())
                                                        .arg(box.width())
                                                        .arg(box.height())));
    QVERIFY(box.top() >= rig.Form.GroupBox1->geometry().bottom());
}

QTEST_MAIN(TestRigServerBox)
#include "tst_rigserverbox.moc"
