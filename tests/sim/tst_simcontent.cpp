// What a fresh simulated scanner holds, and how it moves when it is left live.

#include "SimRig.h"

#include <QtTest>

// Examines a newly built simulator both through its getters and through replies read from the pty.
// One test goes over all 500 channels and the ten banks; the other leaves the scanner live, waits
// until it has moved and shows a signal, and then holds one LCD dump against the channel data.
// Both set the baud rate to 0, which leaves the lines unpaced.
class TestSimContent : public QObject {
    Q_OBJECT

private slots:
    void defaultContent_looksLikeARealScanner();
    void liveMode_scansAndKeepsTheDisplayConsistent();
};

void TestSimContent::defaultContent_looksLikeARealScanner()
{
    sim::SimScanner fresh;
    fresh.SetBaudRate(0);
    Slave port(fresh.PortName());
    QVERIFY(port.IsOpen());

    int emptyTexts = 0;
    int lockedOut = 0;
    int trunked = 0;
    int toned = 0;
    QSet<quint32> frequencies;
    for (int index = 0; index < 500; ++index) {
        const sim::SimChannel channel = fresh.Channel(index);
        // Frequencies count in steps of 100 Hz: 1183500 is 118.35 MHz.
        const double mhz = channel.Frequency / 10000.0;
        const bool inBand =
            (mhz >= 25 && mhz <= 512) || (mhz >= 806 && mhz <= 956) || (mhz >= 1240 && mhz <= 1300);
        QVERIFY2(inBand, QByteArray::number(mhz));
        QVERIFY(channel.Text.size() <= 16);
        QVERIFY(channel.Tone <= 143);
        emptyTexts += channel.Text.isEmpty();
        lockedOut += channel.LockOut;
        trunked += channel.Trunk;
        toned += channel.Tone != 0;
        frequencies.insert(channel.Frequency);
    }
    // Bounded on both sides, so a trait that no channel has fails as surely as one that is too
    // common.
    QVERIFY(emptyTexts > 0 && emptyTexts < 250);
    QVERIFY(lockedOut > 0 && lockedOut < 100);
    QVERIFY(trunked > 0 && trunked < 500);
    QVERIFY(toned > 0 && toned < 500);
    QVERIFY(frequencies.size() > 400);
    QVERIFY(!fresh.ScanBanks().isEmpty());

    for (char letter = 'A'; letter <= 'J'; ++letter) {
        const QByteArray bank(1, letter);
        QVERIFY(!Cut(port.Query("TA B " + bank), 8, 23).trimmed().isEmpty());
        const int priority = Cut(port.Query("PC " + bank), 5, 7).toInt();
        // Banks hold 50 channels each, counted from 1: bank B has 51 to 100, and both (51 - 1) /
        // 50 and (100 - 1) / 50 give 1.
        QCOMPARE((priority - 1) / 50, letter - 'A');
    }
}

void TestSimContent::liveMode_scansAndKeepsTheDisplayConsistent()
{
    sim::SimScanner live;
    live.SetBaudRate(0);
    Slave port(live.PortName());
    QVERIFY(port.IsOpen());
    const QByteArray active = live.ScanBanks();

    const int first = live.CurrentChannel();
    QTRY_VERIFY_WITH_TIMEOUT(live.CurrentChannel() != first, 5000);
    // A missing or unreadable reply converts to 0, so the wait simply goes on.
    QTRY_VERIFY_WITH_TIMEOUT(Cut(port.Query("SG"), 2, 4).toInt() > 0, 20000);

    port.Write("LCD\r");
    const QList<QByteArray> lines = port.ReadLines(41).split('\r');
    QVERIFY(lines.size() >= 41);
    QVERIFY(lines[36].startsWith("CHN ["));
    // The channel comes from the dump itself, since a live scanner may have moved on by the time
    // CurrentChannel() is asked. "CHN [051" gives index 50, which is bank B.
    const int index = lines[36].mid(5, 3).toInt() - 1;
    QVERIFY(active.contains(char('A' + index / 50)));
    const quint32 frequency = live.Channel(index).Frequency;
    // Four decimals, padded to nine columns: 1183500 becomes " 118.3500".
    const QByteArray mhz = QByteArray::number(frequency / 10000.0, 'f', 4).rightJustified(9, ' ');
    QCOMPARE(lines[37], "FRQ [" + mhz + ']');
    QCOMPARE(lines[35], "BNK " + QByteArray(1, char('A' + index / 50)));
}

QTEST_GUILESS_MAIN(TestSimContent)
#include "tst_simcontent.moc"
