// Quitting the program while the link waits for a silent scanner: the wait ends at once, no
// further command goes out, and the event loop returns normally.

#include "tests/LinkRig.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

class TestQuit : public QObject {
    Q_OBJECT

private slots:
    void quitDuringBankReading_endsWithoutFurtherTraffic();
};

void TestQuit::quitDuringBankReading_endsWithoutFurtherTraffic()
{
    // The program's time-out: the quit comes inside the first wait, far from its end.
    LinkRig rig(ReplyTimeoutDefault);
    TBC780XLT& link = rig.Connect();
    rig.Sim.SetSilent(true);
    int commandsAtQuit = -1;
    bool readingReturned = false;
    bool raised = false;
    QTimer::singleShot(0, [&] {
        // Unanswered, this reading would wait out 53 time-outs.
        TChannelBank bank;
        try {
            link.ReadBank(0, bank);
        } catch (...) {
            raised = true;
        }
        readingReturned = true;
    });
    QTimer::singleShot(300, [&] {
        commandsAtQuit = int(rig.Sim.Commands().size());
        QCoreApplication::quit();
    });
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(readingReturned);
    QVERIFY(!raised);
    QCOMPARE(commandsAtQuit, 1);
    // Written on the same line after the reading has returned, a fence comes after anything the
    // link might still have sent.
    rig.Port.WriteStr("FENCE\r");
    QTRY_COMPARE(rig.Sim.Commands().size(), 2);
    QCOMPARE(rig.Sim.Commands(), (QList<QByteArray>{"TA B A", "FENCE"}));
}

QTEST_GUILESS_MAIN(TestQuit)
#include "tst_quit.moc"
