// The rig server's pure pieces: the line framer's bounds, the strength scale, the receive
// ranges, "[ADDR:]PORT" and the remembered choices.

#include "station/RigFramer.h"
#include "station/RigReceiver.h"
#include "station/RigSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestRigPieces : public QObject {
    Q_OBJECT

private slots:
    void framer_cutsAtLineFeeds_inAnyPieces();
    // Qt Test calls the slot of the same name once for each row added here, with a name ending in
    // _data marking the supplier.
    void framer_bounds_data();
    void framer_bounds();
    void strength_isMonotoneFromMinus54ToPlus60_data();
    void strength_isMonotoneFromMinus54ToPlus60();
    void receiveRanges_edges_data();
    void receiveRanges_edges();
    void endpoint_data();
    void endpoint();
    void settings_offAtFirst_thenAsSaved();
};

void TestRigPieces::framer_cutsAtLineFeeds_inAnyPieces()
{
    TRigFramer framer;
    QList<QByteArray> lines;
    // Every byte arrives in a call of its own, so the framer must keep an unfinished line between
    // calls. The carriage return before a line feed is dropped, and "l STR" stays pending when the
    // loop ends.
    for (const char c : QByteArray("f\r\n\\get_mode\nl STR")) {
        lines += framer.Absorb(QByteArray(1, c));
    }
    // This completes the pending line to "l STRENGTH". The second line feed yields an empty line,
    // which is reported and not swallowed.
    lines += framer.Absorb("ENGTH\n\n");
    QCOMPARE(lines, (QList<QByteArray>{"f", "\\get_mode", "l STRENGTH", ""}));
    QCOMPARE(framer.Verdict(), TRigFramer::TVerdict::Fine);
}

void TestRigPieces::framer_bounds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("verdict");
    // The bound counts the bytes before the line feed: 4096 pass.
    QTest::newRow("4 KiB line") << QByteArray(4096, 'f') + '\n' << int(TRigFramer::TVerdict::Fine);
    // There is no line feed here, so the verdict must fall while the line is still growing; a line
    // that never ends is stopped too.
    QTest::newRow("one byte more") << QByteArray(4097, 'f') << int(TRigFramer::TVerdict::Overlong);
    QTest::newRow("tab") << QByteArray("f\tm\n") << int(TRigFramer::TVerdict::Fine);
    // The length is given because a QByteArray made from the bare literal would end at the NUL and
    // hold only "f".
    QTest::newRow("NUL") << QByteArray("f\0\n", 3) << int(TRigFramer::TVerdict::Garbage);
    QTest::newRow("DEL") << QByteArray("f\x7f\n") << int(TRigFramer::TVerdict::Garbage);
    // The two high bytes are valid UTF-8 for one letter and still count as garbage.
    QTest::newRow("high byte") << QByteArray("f\xc3\xa9\n") << int(TRigFramer::TVerdict::Garbage);
}

void TestRigPieces::framer_bounds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, verdict);
    TRigFramer framer;
    framer.Absorb(bytes);
    // The column holds an int, so the verdict is converted for the comparison.
    QCOMPARE(int(framer.Verdict()), verdict);
    // Once stopped, it takes nothing more.
    if (verdict != int(TRigFramer::TVerdict::Fine)) {
        QCOMPARE(framer.Absorb("f\n"), QList<QByteArray>{});
    }
}

void TestRigPieces::strength_isMonotoneFromMinus54ToPlus60_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strength");
    QTest::newRow("none") << 0 << -54;
    // The value agrees with a straight line between the two ends: -54 + 159 * 114 / 255 = 17.08,
    // which gives 17.
    QTest::newRow("159") << 159 << 17;
    QTest::newRow("full") << 255 << 60;
    // Levels outside 0 to 255 are held at the nearest end of the scale.
    QTest::newRow("above the range") << 999 << 60;
    QTest::newRow("below") << -5 << -54;
}

void TestRigPieces::strength_isMonotoneFromMinus54ToPlus60()
{
    QFETCH(int, level);
    QFETCH(int, strength);
    QCOMPARE(StrengthOf(level), strength);
    // Comparing neighbours is enough to prove the whole scale monotone. Equal neighbours must be
    // allowed, since 256 levels share the 115 whole numbers from -54 to 60.
    for (int i = 1; i <= 255; ++i) {
        QVERIFY(StrengthOf(i) >= StrengthOf(i - 1));
    }
}

void TestRigPieces::receiveRanges_edges_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<bool>("received");
    // The edges themselves belong to the ranges; 100 Hz outside, as in "just below" and "above",
    // is refused.
    QTest::newRow("25 MHz") << 25e6 << true;
    QTest::newRow("just below") << 24999900.0 << false;
    QTest::newRow("512 MHz") << 512e6 << true;
    QTest::newRow("gap") << 600e6 << false;
    QTest::newRow("806 MHz") << 806e6 << true;
    QTest::newRow("956 MHz") << 956e6 << true;
    QTest::newRow("1240 MHz") << 1240e6 << true;
    QTest::newRow("1300 MHz") << 1300e6 << true;
    QTest::newRow("above") << 1300000100.0 << false;
}

void TestRigPieces::receiveRanges_edges()
{
    QFETCH(double, hz);
    QFETCH(bool, received);
    QCOMPARE(InReceiveRange(hz), received);
}

void TestRigPieces::endpoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QHostAddress>>("addresses"); // empty: refused
    QTest::addColumn<int>("port");
    const QList<QHostAddress> loopback = LoopbackAddresses();
    // A port alone means this computer only: it gives the same addresses as "localhost".
    QTest::newRow("port") << QStringLiteral("4532") << loopback << 4532;
    QTest::newRow("localhost") << QStringLiteral("localhost:4533") << loopback << 4533;
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1:4534")
                          << QList<QHostAddress>{QHostAddress(QStringLiteral("127.0.0.1"))} << 4534;
    // The brackets keep the colons of the address apart from the one before the port.
    QTest::newRow("IPv6") << QStringLiteral("[::1]:4535")
                          << QList<QHostAddress>{QHostAddress(QStringLiteral("::1"))} << 4535;
    // Either wildcard, IPv4 or IPv6, gives the same list, so both rows expect EveryAddress().
    QTest::newRow("every IPv4") << QStringLiteral("0.0.0.0:4536") << EveryAddress() << 4536;
    QTest::newRow("every IPv6") << QStringLiteral("[::]:4537") << EveryAddress() << 4537;
    // Port 0 is refused, although a socket would take it as "any free port". In the refused rows
    // the last column is only a filler.
    QTest::newRow("port 0") << QStringLiteral("0") << QList<QHostAddress>{} << 0;
    // 65536 is one more than 16 bits hold; cut down to quint16 it would become 0.
    QTest::newRow("port too large") << QStringLiteral("65536") << QList<QHostAddress>{} << 0;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QList<QHostAddress>{} << 0;
    // Names other than "localhost" are not looked up but refused.
    QTest::newRow("a name") << QStringLiteral("example.invalid:4532") << QList<QHostAddress>{} << 0;
}

void TestRigPieces::endpoint()
{
    QFETCH(QString, text);
    QFETCH(QList<QHostAddress>, addresses);
    QFETCH(int, port);
    const std::optional<TRigEndpoint> endpoint = ParseRigEndpoint(text);
    QCOMPARE(endpoint.has_value(), !addresses.isEmpty());
    // A refusal carries no address and no port, so only an accepted text is compared further.
    if (endpoint) {
        QCOMPARE(endpoint->Addresses, addresses);
        QCOMPARE(int(endpoint->Port), port);
    }
}

void TestRigPieces::settings_offAtFirst_thenAsSaved()
{
    // The folder is new, so the file does not exist and the first load shows the defaults. It is
    // declared before the settings to outlive them: QSettings may still write its file when it is
    // destroyed.
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("q.ini")), QSettings::IniFormat);
    const TRigServerSettings first = LoadRigServerSettings(settings);
    QVERIFY(!first.Enabled);
    QVERIFY(!first.EveryAddress);
    QVERIFY(!first.TuningAllowed);
    QCOMPARE(first.Port, quint16(4532));
    QCOMPARE(AddressesOf(first), LoopbackAddresses());

    // Each value differs from its default (off, off, 4532, off), so a field left out when saving
    // or loading would show up below.
    SaveRigServerSettings(settings, {true, true, 4600, true});
    const TRigServerSettings saved = LoadRigServerSettings(settings);
    QVERIFY(saved.Enabled && saved.EveryAddress && saved.TuningAllowed);
    QCOMPARE(saved.Port, quint16(4600));
    QCOMPARE(AddressesOf(saved), EveryAddress());
}

QTEST_GUILESS_MAIN(TestRigPieces)
#include "tst_rigpieces.moc"
