// The network rig server against real sockets, on the simulated scanner: each form of each
// command, lines in pieces and several commands on a line, clients that misbehave, many clients
// at once, tuning, and a scanner that falls silent or goes away.

#include "tests/station/RigRig.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <utility>
#include <vector>

using Lines = QList<QByteArray>;

namespace {

// A reply is complete at its last line feed; "RPRT" ends every extended one.
int LineCount(const QByteArray& reply)
{
    // With ";", "|" or "," as separator the parts of a reply share one line: "get_freq:;Frequency:
    // 118350000;RPRT 0" counts as 1, while the "+" form of the same answer counts as 3.
    return int(reply.count('\n'));
}

// These three are what one poll tick sends. An empty list also passes, so a caller that needs
// proof of polling must count the commands as well.
bool OnlyPollTraffic(const Lines& commands)
{
    return std::all_of(commands.begin(), commands.end(),
                       [](const QByteArray& c) { return c == "SG" || c == "SQ" || c == "LCD"; });
}

} // namespace

// No state passes between tests: each one, and each data row, builds its own TRigRig with scanner,
// poll and server. The rig is declared before its clients, so the clients are destroyed first.
class TestRigServer : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void dumpState_isCompleteAndEndsWithDone();
    void rigInfo_carriesTheCrcOfItsLines();
    void lineInPieces_oneByteAtATime();
    void quit_answersThenCloses();
    void misbehavingClient_isDisconnected_othersGoOn_data();
    void misbehavingClient_isDisconnected_othersGoOn();
    void httpFirstLine_isClosedAtOnce();
    void clientLeavingMidLine_othersGoOn();
    void sixteenClientsPoll_seventeenthRefused_oneLineOfTraffic();
    void firstRequest_waitsForTheNextTick();
    void tuning_data();
    void tuning();
    void sameTuningFromTwoClients_isOneExchange();
    void tuningToChannel_frequencyFromTheNextTick();
    void silentScanner_timesOutWithinOneReplyWait();
    void portGoneOrFailed_isAnIoError_data();
    void portGoneOrFailed_isAnIoError();
};

void TestRigServer::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // The scanner: channel 001, 118.35 MHz, AM, level 159, squelch open.
    const QByteArray info = "BC780XLT 1.05, 2.00 (1.07)\n";
    // A plain reading is answered with its bare values; "RPRT n" stands alone for a setting or a
    // failure. Hamlib's codes used here are 0 for success, -1 for an invalid argument, -9 for a
    // refusal and -11 for a function not available. A leading "+", ";", "|" or "," asks for the
    // extended form, which names the command, labels its values and closes with RPRT. "chk_vfo" is
    // the exception: even extended, it ends without RPRT.
    const struct {
        const char* Name;
        QByteArray Request;
        QByteArray Reply;
    } rows[] = {
        {"f", "f\n", "118350000\n"},
        {"get_freq", "\\get_freq\n", "118350000\n"},
        {"+f", "+f\n", "get_freq:\nFrequency: 118350000\nRPRT 0\n"},
        {";get_freq", ";\\get_freq\n", "get_freq:;Frequency: 118350000;RPRT 0\n"},
        {"|f", "|f\n", "get_freq:|Frequency: 118350000|RPRT 0\n"},
        {",f", ",f\n", "get_freq:,Frequency: 118350000,RPRT 0\n"},
        {"f with VFO", "f VFOA\n", "118350000\n"},
        {"f CRLF", "f\r\n", "118350000\n"},
        {"m", "m\n", "AM\n8000\n"},
        {"+get_mode", "+\\get_mode\n", "get_mode:\nMode: AM\nPassband: 8000\nRPRT 0\n"},
        {"l RAWSTR", "l RAWSTR\n", "159\n"},
        {"l STRENGTH", "l STRENGTH\n", "17\n"},
        {"+get_level", "+\\get_level STRENGTH\n", "get_level: STRENGTH\n17\nRPRT 0\n"},
        {";l", ";l RAWSTR\n", "get_level: RAWSTR;159;RPRT 0\n"},
        {"l AF", "l AF\n", "RPRT -11\n"},
        {"l unknown", "l FOO\n", "RPRT -1\n"},
        {"l bare", "l\n", "RPRT -1\n"},
        {"get_dcd", "\\get_dcd\n", "1\n"},
        {"+get_dcd", "+\\get_dcd\n", "get_dcd:\nDCD: 1\nRPRT 0\n"},
        {"t", "t\n", "0\n"},
        {"+t", "+t\n", "get_ptt:\nPTT: 0\nRPRT 0\n"},
        {"T 0", "T 0\n", "RPRT 0\n"},
        {"T 1", "T 1\n", "RPRT -11\n"},
        {"+T 1", "+T 1\n", "set_ptt: 1\nRPRT -11\n"},
        {"T x", "T x\n", "RPRT -1\n"},
        {"v", "v\n", "VFOA\n"},
        {"+v", "+v\n", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
        {"V VFOA", "V VFOA\n", "RPRT 0\n"},
        {"V Sub", "V Sub\n", "RPRT -11\n"},
        {"V unknown", "V FOO\n", "RPRT -1\n"},
        {"s", "s\n", "0\nVFOA\n"},
        {";s", ";s\n", "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n"},
        {"S 0", "S 0 VFOA\n", "RPRT 0\n"},
        {"S 1", "S 1 VFOB\n", "RPRT -11\n"},
        {"e", "e \n", "1\n"},
        {"chk_vfo", "\\chk_vfo\n", "0\n"},
        {"+chk_vfo", "+\\chk_vfo\n", "ChkVFO: 0\n"},
        {"get_powerstat", "\\get_powerstat\n", "1\n"},
        {"get_info", "\\get_info\n", info},
        {"_", "_\n", info},
        {"+_", "+_\n", "get_info:\nInfo: " + info + "RPRT 0\n"},
        {"get_vfo_info", "\\get_vfo_info VFOA\n", "118350000\nAM\n8000\n0\n0\n"},
        {"+get_vfo_info", "+\\get_vfo_info currVFO\n",
         "get_vfo_info: currVFO\nFreq: 118350000\nMode: AM\nWidth: 8000\nSplit: 0\nSatMode: "
         "0\nRPRT 0\n"},
        {"get_vfo_info VFOB", "\\get_vfo_info VFOB\n", "RPRT -11\n"},
        {"F not allowed", "F 162550000\n", "RPRT -9\n"},
        {"+F not allowed", "+F 162550000\n", "set_freq: 162550000\nRPRT -9\n"},
        {"E not allowed", "E 5\n", "RPRT -9\n"},
        {"M", "M FM 0\n", "RPRT -11\n"},
        {"L", "L AF 0.5\n", "RPRT -11\n"},
        {"raw command", "w SI\n", "RPRT -11\n"},
        {"send_raw", "\\send_raw 13 SI\n", "RPRT -11\n"},
        {"unknown long", "\\foo\n", "RPRT -11\n"},
        {"+unknown long", "+\\foo\n", "foo:\nRPRT -11\n"},
        {"unknown short ends the line", "k f\n", "RPRT -11\n"},
        {"argument missing", "F\n", "RPRT -1\n"},
        {"several", "f m\n", "118350000\nAM\n8000\n"},
        {"several, no blanks", "fm\n", "118350000\nAM\n8000\n"},
        {"several long", "\\get_freq \\get_mode\n", "118350000\nAM\n8000\n"},
        {"several, first extended", "+f m\n",
         "get_freq:\nFrequency: 118350000\nRPRT 0\nAM\n8000\n"},
        {"not available amid others", "f J 10 t\n", "118350000\nRPRT -11\n0\n"},
        {"comment", "# f\nt\n", "0\n"},
        {"blank line", "\n  \nt\n", "0\n"},
    };
    // The last rows fix how a line is read on. A prefix counts for one command only: "+f m"
    // answers "m" plainly. In "f J 10 t" the unavailable "J" takes its argument with it and "t"
    // still runs, but after the unknown "k" the rest of the line is dropped, so "k f" gives a
    // single RPRT -11.
    for (const auto& row : rows) {
        QTest::newRow(row.Name) << row.Request << row.Reply;
    }
}

void TestRigServer::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    TRigRig rig;
    QVERIFY(rig.Listening);
    TRigClient client(rig.Server.Port());
    QVERIFY(client.Connected);

    // The second argument says how many line feeds to wait for, so it is counted from the expected
    // reply. A reply that is too long would not show here but in the next answer.
    QCOMPARE(client.Ask(request, LineCount(reply)), reply);
    // Nothing more came for it: the next answer is the next command's.
    QCOMPARE(client.Ask("\\chk_vfo\n"), QByteArray("0\n"));
    // This holds for the refused rows too: neither "F", "E" nor the raw commands put anything on
    // the scanner's line.
    QCOMPARE(rig.Heard(), Lines{});
}

void TestRigServer::dumpState_isCompleteAndEndsWithDone()
{
    TRigRig rig;
    TRigClient client(rig.Server.Port());
    // The number of lines is not known beforehand, so the test waits for the closing "done"
    // instead of using Ask().
    client.Send("\\dump_state\n");
    QVERIFY(client.WaitFor([&] { return client.Received.endsWith("done\n"); }, 5000));
    // The text ends with a line feed, so split() adds an empty last element: the list has one
    // entry more than there are line feeds. value() gives an empty array for a missing line, so a
    // short reply fails the comparison and does not stop the program.
    const Lines lines = client.Received.split('\n');
    QCOMPARE(lines.value(0), QByteArray("1"));
    // The receive ranges, with AM, FM and WFM, then the end of the receive and transmit lists.
    QCOMPARE(lines.value(3), QByteArray("25000000.000000 512000000.000000 0x61 -1 -1 0x1 0x0"));
    QCOMPARE(lines.value(5), QByteArray("1240000000.000000 1300000000.000000 0x61 -1 -1 0x1 0x0"));
    QCOMPARE(lines.value(6), QByteArray("0 0 0 0 0 0 0"));
    // The first row of zeros closes the receive list. The second follows directly, so the transmit
    // list is empty.
    QCOMPARE(lines.value(7), QByteArray("0 0 0 0 0 0 0"));
    // In Hamlib's level bits this is 0x04000000 for RAWSTR plus 0x40000000 for STRENGTH.
    QVERIFY(lines.contains("0x44000000")); // RAWSTR and STRENGTH
    QVERIFY(lines.contains("has_get_vfo=0"));
    QVERIFY(lines.contains("has_set_vfo=0"));

    // Emptied so that the next count starts at the second reply.
    client.Received.clear();
    // The same text after the command's name, then "RPRT 0": one line feed more than above.
    const QByteArray extended = client.Ask(";\\dump_state\n", int(lines.size()));
    // The chosen separator stands only after the command's name. The dump keeps its own line
    // feeds, since its readers take it line by line.
    QVERIFY(extended.startsWith("dump_state:;1\n"));
    QVERIFY(extended.endsWith("done\nRPRT 0\n"));
}

// The checksum covers the five lines above it, so a change to the simulated readings, the rig or
// application name or the version needs a new CRC here as well. The seven line feeds are those
// five, the one after the CRC and the blank line that ends the reply.
void TestRigServer::rigInfo_carriesTheCrcOfItsLines()
{
    TRigRig rig;
    TRigClient client(rig.Server.Port());
    // The CRC-32 of the lines before it, worked out apart (Python's zlib.crc32).
    QCOMPARE(client.Ask("\\get_rig_info\n", 7),
             QByteArray("VFO=Main Freq=118350000 Mode=AM Width=8000 RX=1 TX=0\n"
                        "Split=0 SatMode=0\nRig=BC780XLT\nApp=Quillfern\nVersion=0.1.0\n"
                        "CRC=0x46de4906\n\n"));
}

void TestRigServer::lineInPieces_oneByteAtATime()
{
    TRigRig rig;
    TRigClient client(rig.Server.Port());
    // The pieces cross every kind of border: inside a long name, between carriage return and line
    // feed, between two commands on a line and, at the end, inside an argument.
    const QByteArray request = "+\\get_mode\r\nf m\nl STRE";
    for (const char c : request) {
        client.Send(QByteArray(1, c));
        // Running the event loop between the bytes gives the server the chance to read them one at
        // a time; sent in one go they could arrive as a single block.
        QTest::qWait(1);
    }
    client.Send("NGTH\n");
    // Eight lines: four for the extended get_mode, one for "f", two for "m" and one for "l
    // STRENGTH".
    QCOMPARE(client.Take(8), QByteArray("get_mode:\nMode: AM\nPassband: 8000\nRPRT 0\n"
                                        "118350000\nAM\n8000\n17\n"));
}

void TestRigServer::quit_answersThenCloses()
{
    TRigRig rig;
    TRigClient client(rig.Server.Port());
    // Both lines are sent together, so "f" may already have arrived when "q" is carried out. It
    // must go unanswered: only the reply to "q" comes before the close.
    client.Send("q\nf\n");
    QVERIFY(client.WaitClosed());
    QCOMPARE(client.Received, QByteArray("RPRT 0\n"));
    // The server may notice the end of the connection later than the client does, hence the
    // repeated check.
    QTRY_COMPARE(rig.Server.Clients(), QStringList());
}

void TestRigServer::misbehavingClient_isDisconnected_othersGoOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Neither this row nor "binary" contains a line feed: the connection must be closed without
    // waiting for the end of a line.
    QTest::newRow("line past 4 KiB") << QByteArray(4097, 'f');
    // The explicit length keeps the bytes from the NUL on.
    QTest::newRow("NUL") << QByteArray("f\0\n", 3);
    QTest::newRow("binary") << QByteArray("\xff\xfe\x01\x02");
    QTest::newRow("escape") << QByteArray("f\x1b[2J\n");
}

void TestRigServer::misbehavingClient_isDisconnected_othersGoOn()
{
    QFETCH(QByteArray, bytes);
    TRigRig rig;
    TRigClient good(rig.Server.Port());
    TRigClient bad(rig.Server.Port());
    // A client can be connected before the server has accepted it. Both must be on the list first,
    // or the count of 1 at the end would not show that one has left.
    QTRY_COMPARE(rig.Server.Clients().size(), 2);

    bad.Send(bytes);
    QVERIFY(bad.WaitClosed());
    // The connection closes without a word; a client gets no RPRT for bytes that are not a command
    // line.
    QCOMPARE(bad.Received, QByteArray());
    QCOMPARE(good.Ask("f\n"), QByteArray("118350000\n"));
    QCOMPARE(rig.Server.Clients().size(), 1);
}

void TestRigServer::httpFirstLine_isClosedAtOnce()
{
    TRigRig rig;
    TRigClient browser(rig.Server.Port());
    // The last line of the body is a well-formed tuning command. If the lines after the first were
    // still read, it would be answered with RPRT -9, as tuning is off; the empty reply shows that
    // none was.
    browser.Send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n\r\nF 1\n");
    QVERIFY(browser.WaitClosed());
    QCOMPARE(browser.Received, QByteArray());

    // Only the first line decides: later on the same words are a command like any other.
    TRigClient client(rig.Server.Port());
    client.Send("t\nGET / HTTP/1.1\n");
    // Two of the four line feeds belong to the "t" commands and the others to whatever the middle
    // line is taken for. Only the last reply is compared, so the test does not depend on how that
    // line is read.
    QCOMPARE(client.Ask("t\n", 4).right(2), QByteArray("0\n"));
    QCOMPARE(client.Socket.state(), QAbstractSocket::ConnectedState);
}

void TestRigServer::clientLeavingMidLine_othersGoOn()
{
    TRigRig rig;
    TRigClient stays(rig.Server.Port());
    {
        // The scope ends this client's life before the checks below, while the other one stays
        // connected.
        TRigClient leaves(rig.Server.Port());
        QTRY_COMPARE(rig.Server.Clients().size(), 2);
        // Two complete commands and a piece of a third: the server may have answers to deliver and
        // an unfinished line in hand when the connection goes.
        leaves.Send("f\nm\nl STR");
        // abort() closes at once and drops unsent data, without the orderly end of a normal
        // disconnect.
        leaves.Socket.abort();
    }
    QTRY_COMPARE(rig.Server.Clients().size(), 1);
    QCOMPARE(stays.Ask("l STRENGTH\n"), QByteArray("17\n"));
}

void TestRigServer::sixteenClientsPoll_seventeenthRefused_oneLineOfTraffic()
{
    TRigRig rig;
    // Held by pointer because a client contains a QTcpSocket, which can be neither copied nor
    // moved when the vector grows.
    std::vector<std::unique_ptr<TRigClient>> clients;
    for (int i = 0; i < TRigServer::MaxClients; ++i) {
        clients.push_back(std::make_unique<TRigClient>(rig.Server.Port()));
        QVERIFY(clients.back()->Connected);
    }
    // The server must have accepted them all before the extra one comes, or that one could still
    // find a free place.
    QTRY_COMPARE(rig.Server.Clients().size(), TRigServer::MaxClients);
    TRigClient extra(rig.Server.Port());
    // The one too many is told why before it is closed, unlike a client that sends garbage.
    QVERIFY(extra.WaitClosed());
    QCOMPARE(extra.Received, QByteArray("RPRT -14\n"));

    // Every client asks as fast as it is answered.
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        // All requests of a round go out before any answer is read, so those of all clients are
        // pending together: 32 commands in a round, 640 in the whole test.
        for (auto& client : clients) {
            client->Send("f\nl RAWSTR\n");
        }
        for (auto& client : clients) {
            QCOMPARE(client->Take(2), QByteArray("118350000\n159\n"));
        }
    }
    // The scanner heard the poll and nothing else: one tick serves every client.
    const Lines heard = rig.Sim.Commands();
    QVERIFY(OnlyPollTraffic(heard));
    // Each tick sends "SG" once. Were any request to cause a reading of its own, the count would
    // exceed the number of ticks.
    QCOMPARE(int(heard.count("SG")), rig.Ticks);
    QCOMPARE(rig.Server.Clients().size(), TRigServer::MaxClients);
}

void TestRigServer::firstRequest_waitsForTheNextTick()
{
    TRigRig rig;
    // Without a client the server keeps the poll off, so nothing has been read yet.
    QCOMPARE(rig.Ticks, 0);
    TRigClient client(rig.Server.Port());
    // The poll was off until this client came: its first answer is a new reading's.
    rig.Sim.SetSignal(42);
    // The new level tells a fresh reading from a ready-made one: 159, the simulator's starting
    // level, would be wrong here.
    QCOMPARE(client.Ask("l RAWSTR\n"), QByteArray("42\n"));
    QCOMPARE(rig.Ticks, 1);
    // The order within a tick is fixed: signal, squelch, then display. Only the first three
    // commands are compared.
    QCOMPARE(rig.Sim.Commands().mid(0, 3), (Lines{"SG", "SQ", "LCD"}));
    // The last client gone, the poll stops.
    client.Socket.abort();
    QTRY_COMPARE(rig.Server.Clients().size(), 0);
    const int ticks = rig.Ticks;
    // Three periods are long enough for a poll still running to tick again.
    QTest::qWait(int(3 * RigPollPeriod.count()));
    QCOMPARE(rig.Ticks, ticks);
}

void TestRigServer::tuning_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("heard");     // what the scanner hears besides the poll
    QTest::addColumn<QByteArray>("frequency"); // what "f" answers afterwards
    // The same frequency in two units: the client speaks hertz, the scanner hundreds of hertz, so
    // 162550000 becomes 1625500 and is padded to eight digits after "RF".
    QTest::newRow("integer") << QByteArray("F 162550000\n") << QByteArray("RPRT 0\n")
                             << QByteArray("RF01625500") << QByteArray("162550000\n");
    QTest::newRow("fraction") << QByteArray("F 162550000.000000\n") << QByteArray("RPRT 0\n")
                              << QByteArray("RF01625500") << QByteArray("162550000\n");
    QTest::newRow("VFO first") << QByteArray("\\set_freq VFOA 162550000\n")
                               << QByteArray("RPRT 0\n") << QByteArray("RF01625500")
                               << QByteArray("162550000\n");
    // 162549951 / 100 = 1625499.51 rounds up to 1625500, and "f" then reports the rounded value,
    // not the one asked for.
    QTest::newRow("rounded to 100 Hz") << QByteArray("F 162549951\n") << QByteArray("RPRT 0\n")
                                       << QByteArray("RF01625500") << QByteArray("162550000\n");
    QTest::newRow("extended") << QByteArray(";F 462562500\n")
                              << QByteArray("set_freq: 462562500;RPRT 0\n")
                              << QByteArray("RF04625625") << QByteArray("462562500\n");
    // 600 MHz lies in the gap between 512 and 806 MHz. The empty third column shows that the
    // scanner is not even asked.
    QTest::newRow("out of range") << QByteArray("F 600000000\n") << QByteArray("RPRT -1\n")
                                  << QByteArray() << QByteArray("118350000\n");
    // Rounding does not lift this one into range: 249999.49 becomes 249999, which is 24999900 Hz
    // and still below 25 MHz.
    QTest::newRow("below range") << QByteArray("F 24999949\n") << QByteArray("RPRT -1\n")
                                 << QByteArray() << QByteArray("118350000\n");
    QTest::newRow("not a number") << QByteArray("F 16255e\n") << QByteArray("RPRT -1\n")
                                  << QByteArray() << QByteArray("118350000\n");
    // Here the command does go out, and the refusal is the scanner's own. The server must then
    // keep the old frequency, not the one requested.
    QTest::newRow("scanner refuses") << QByteArray("F 162550000\n") << QByteArray("RPRT -9\n")
                                     << QByteArray("RF01625500") << QByteArray("118350000\n");
    QTest::newRow("channel 0") << QByteArray("E 0\n") << QByteArray("RPRT -1\n") << QByteArray()
                               << QByteArray("118350000\n");
    QTest::newRow("channel 501") << QByteArray("E 501\n") << QByteArray("RPRT -1\n") << QByteArray()
                                 << QByteArray("118350000\n");
}

void TestRigServer::tuning()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, heard);
    QFETCH(QByteArray, frequency);
    TRigRig rig;
    // Only this row changes the simulator; it answers the one command with "NG".
    if (QByteArray(QTest::currentDataTag()) == "scanner refuses") {
        rig.Sim.SetReply("RF01625500", "NG\r");
    }
    TRigClient client(rig.Server.Port());
    // Permission comes before the value: while tuning is off even "F 600000000" and "E 0" get -9,
    // and their -1 only after it is allowed. The extended text is written out for the single row
    // that starts with ";"; another such row would need its own.
    const QByteArray refused = request.startsWith(';') ? QByteArray("set_freq: 462562500;RPRT -9\n")
                                                       : QByteArray("RPRT -9\n");
    QCOMPARE(client.Ask(request), refused);
    QCOMPARE(rig.Heard(), Lines{});

    // The setting takes effect for a client that is already connected.
    rig.Server.SetTuningAllowed(true);
    QCOMPARE(client.Ask(request), reply);
    QCOMPARE(rig.Heard(), heard.isEmpty() ? Lines{} : Lines{heard});
    // At once, and the same after the next tick has read it back.
    QCOMPARE(client.Ask("f\n"), frequency);
    // The temporary spy lasts until the end of the statement, and wait() runs the event loop until
    // the next Read. What is asked afterwards rests on a tick that came after the tuning.
    QVERIFY(QSignalSpy(&rig.Poll, &TScannerPoll::Read).wait());
    QCOMPARE(client.Ask("f\n"), frequency);
}

void TestRigServer::sameTuningFromTwoClients_isOneExchange()
{
    TRigRig rig;
    rig.Server.SetTuningAllowed(true);
    // The scanner is slow to answer: both requests come while the first waits its turn.
    rig.Sim.SetLatency(100ms);
    TRigClient first(rig.Server.Port());
    TRigClient second(rig.Server.Port());
    QTRY_COMPARE(rig.Server.Clients().size(), 2);
    first.Send("F 162550000\n");
    second.Send("F 162550000\n");
    QCOMPARE(first.Take(1), QByteArray("RPRT 0\n"));
    QCOMPARE(second.Take(1), QByteArray("RPRT 0\n"));
    // Both clients got their own reply, yet the scanner heard the command once: an equal request
    // joins the one already waiting.
    QCOMPARE(rig.Heard(), Lines{"RF01625500"});
}

void TestRigServer::tuningToChannel_frequencyFromTheNextTick()
{
    TRigRig rig;
    rig.Server.SetTuningAllowed(true);
    TRigClient client(rig.Server.Port());
    // This gives the server a reading of the old channel, which must not be used as the answer
    // after the change.
    QCOMPARE(client.Ask("f\n"), QByteArray("118350000\n"));
    // The simulator counts channels from 0 and "E" from 1, so Channel(4) is channel 5. Its
    // frequency is in hundreds of hertz; times 100 gives what "f" prints.
    const QByteArray fifth = QByteArray::number(qint64(rig.Sim.Channel(4).Frequency) * 100);

    QCOMPARE(client.Ask("E 5\n"), QByteArray("RPRT 0\n"));
    QCOMPARE(rig.Heard(), Lines{"MA005"});
    // "E" names no frequency, so unlike after "F" there is no value to report at once: both
    // answers have to come from a new reading.
    QCOMPARE(client.Ask("f\ne\n", 2), fifth + "\n5\n");
    // The tick after the tuning read it.
    const Lines heard = rig.Sim.Commands();
    // Taken from just behind the tuning command: a complete tick follows it directly.
    QCOMPARE(heard.mid(heard.indexOf("MA005") + 1, 3), (Lines{"SG", "SQ", "LCD"}));
}

void TestRigServer::silentScanner_timesOutWithinOneReplyWait()
{
    // Each silent tick costs three reply waits: short ones keep the test quick.
    constexpr std::chrono::milliseconds replyTimeout = 200ms;
    TRigRig rig(replyTimeout);
    TRigClient first(rig.Server.Port());
    TRigClient second(rig.Server.Port());
    // A good reading comes first, so the time-outs below replace a known value and do not merely
    // report that nothing was read.
    QCOMPARE(first.Ask("f\n"), QByteArray("118350000\n"));
    rig.Sim.SetSilent(true);

    // The clients ask once a tick's "SG" has gone unanswered, and each answer is a time-out that
    // comes while the tick still waits for "SQ" and "LCD", not at its end.
    bool ask = false;
    std::array<bool, 2> answeredInTick{};
    connect(&rig.Poll, &TScannerPoll::SignalRead, &rig.Poll, [&] {
        // exchange() clears the flag as it reads it, so the requests go out once per round,
        // however many ticks pass.
        if (std::exchange(ask, false)) {
            first.Send("f\n");
            second.Send("l STRENGTH\n");
        }
    });
    const std::array<TRigClient*, 2> clients{&first, &second};
    for (std::size_t i = 0; i < clients.size(); ++i) {
        // The answer is judged when its bytes arrive, as the tick may be over by the time Take()
        // returns. The "||" keeps a true result if a reply comes in several parts. The index is
        // captured by value because the loop variable is gone when the signal comes.
        connect(&clients[i]->Socket, &QTcpSocket::readyRead, &rig.Poll,
                [&, i] { answeredInTick[i] = answeredInTick[i] || rig.Poll.Ticking(); });
    }
    for (int i = 0; i < 3; ++i) {
        // Armed before Take(), whose waiting lets the next tick run and send the requests.
        ask = true;
        answeredInTick = {};
        // The limit is 3 * 200 ms = 600 ms, the length of one silent tick.
        QCOMPARE(first.Take(1, 3 * int(replyTimeout.count())), QByteArray("RPRT -5\n"));
        QCOMPARE(second.Take(1, 3 * int(replyTimeout.count())), QByteArray("RPRT -5\n"));
        QCOMPARE(answeredInTick, (std::array<bool, 2>{true, true}));
    }
    // What does not need the scanner is still answered at once.
    QCOMPARE(first.Ask("\\chk_vfo\n", 1), QByteArray("0\n"));
    rig.Sim.SetSilent(false);
    // The macro asks anew until the answer fits, so time-outs from ticks before the recovery are
    // passed over.
    QTRY_COMPARE_WITH_TIMEOUT(first.Ask("f\n"), QByteArray("118350000\n"), 10000);
}

void TestRigServer::portGoneOrFailed_isAnIoError_data()
{
    QTest::addColumn<bool>("stops");
    QTest::newRow("unplugged: the poll goes on") << false;
    QTest::newRow("the port fails: the poll stops") << true;
}

void TestRigServer::portGoneOrFailed_isAnIoError()
{
    QFETCH(bool, stops);
    TRigRig rig;
    TRigClient client(rig.Server.Port());
    QCOMPARE(client.Ask("f\n"), QByteArray("118350000\n"));
    if (stops) {
        // After the close the port gets a name no device has, so it cannot be opened again. In the
        // other case the simulator hangs up and the port keeps its name.
        rig.Port.Close();
        SetPortName(&rig.Port, QStringLiteral("/dev/quillfern-no-such-port"));
    } else {
        rig.Sim.HangUp();
    }
    // Repeated because the loss is noticed only in the course of polling; until then other answers
    // may come.
    QTRY_COMPARE_WITH_TIMEOUT(client.Ask("f\n"), QByteArray("RPRT -6\n"), 10000);
    // The two cases give the client the same error and differ only in whether the poll keeps
    // running.
    QCOMPARE(rig.Poll.Running(), !stops);
    // Also once no tick has come for longer than a period.
    QTest::qWait(int(3 * RigPollPeriod.count()));
    // "m" is asked this time: the error holds for the other readings too, and the last good values
    // are not handed out again.
    QCOMPARE(client.Ask("m\n"), QByteArray("RPRT -6\n"));
    // The loss of the scanner does not cost the client its connection.
    QCOMPARE(rig.Server.Clients().size(), 1);
}

QTEST_MAIN(TestRigServer)
#include "tst_rigserver.moc"
