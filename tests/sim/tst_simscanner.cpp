// The simulated scanner over a real pseudo-terminal: reply layouts at the positions the program
// reads, faults that tests arm, the record of what it heard, wire pacing, and the life of the
// pty across a reopen and a hang-up.

#include "sim/SimScanner.h"

#include <QtTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// An upper limit, not a delay: reads return as soon as the wanted bytes are there, so the full
// time is spent only when something is missing.
constexpr std::chrono::milliseconds ReplyWait = 3000ms;

// The program's side of the pty, opened as a serial program opens it.
class Slave {
public:
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process, and
    // O_NONBLOCK makes a read without data return EAGAIN instead of waiting. If open() fails, Fd
    // is negative, the mode is left alone and IsOpen() reports it.
    explicit Slave(const QString& path)
        : Fd(open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios mode{};
        if (Fd >= 0 && tcgetattr(Fd, &mode) == 0) {
            // Raw mode is essential. A terminal in its usual mode may turn carriage returns into
            // newlines, hold input back until a line ends and echo replies to the scanner as if
            // they were commands. The flush then drops bytes left over from before the mode
            // changed.
            cfmakeraw(&mode);
            tcsetattr(Fd, TCSANOW, &mode);
            tcflush(Fd, TCIOFLUSH);
        }
    }
    ~Slave() { Close(); }
    // The object owns its descriptor; a copy would close the same number a second time.
    Slave(const Slave&) = delete;
    Slave& operator=(const Slave&) = delete;

    bool IsOpen() const { return Fd >= 0; }
    void Close()
    {
        // May be called repeatedly. Setting Fd to -1 keeps the destructor from closing a number
        // that the system may have given to another file by then.
        if (Fd >= 0) {
            close(Fd);
            Fd = -1;
        }
    }

    bool Write(const QByteArray& bytes) const
    {
        // A short write counts as a failure, and the rest is not sent again. All bytes go out in
        // one call, which the tests that send several commands together rely on.
        return write(Fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    }

    // Everything received until `lines` carriage returns have come, or the wait ran out.
    QByteArray ReadLines(int lines, std::chrono::milliseconds wait = ReplyWait) const
    {
        QByteArray received;
        const Clock::time_point end = Clock::now() + wait;
        // Stops at the first chunk that completes the count, so the result can hold more than was
        // asked for if further bytes came in the same read. After a timeout it holds what did
        // arrive, and callers have to check it.
        while (received.count('\r') < lines && Clock::now() < end) {
            // The end time is passed on, not the length of the wait, so many small chunks together
            // can't exceed the limit.
            const QByteArray chunk = ReadChunk(end);
            if (chunk.isEmpty()) {
                // An empty chunk can also mean that the line is dead. ReadChunk() then returns at
                // once, and without this exit the loop would spin until the end time.
                break;
            }
            received += chunk;
        }
        return received;
    }

    // What one read() gives once bytes are there; empty when none came before `end`.
    QByteArray ReadChunk(Clock::time_point end) const
    {
        for (;;) {
            // Worked out again on each pass, so a retry waits only for the time that is left. The
            // cast drops fractions, so less than one millisecond counts as none.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd fd{Fd, POLLIN, 0};
            // The test for zero or less has to come first: poll() takes a negative timeout as
            // "wait for ever".
            if (left.count() <= 0 || poll(&fd, 1, int(left.count())) <= 0) {
                return {};
            }
            char buffer[4096];
            const ssize_t n = read(Fd, buffer, sizeof buffer);
            if (n > 0) {
                return QByteArray(buffer, n);
            }
            // EAGAIN means that poll() woke up but no byte was there, so the loop tries again. End
            // of file and other errors, such as EIO after a hang-up, end the read with the same
            // empty result as a timeout.
            if (n == 0 || errno != EAGAIN) {
                return {};
            }
        }
    }

    // One command, one reply line without its carriage return.
    QByteArray Query(const QByteArray& command) const
    {
        // Callers pass the bare command, as the carriage return is added here. Only one line is
        // awaited, so LCD with its 41 lines needs Write() and ReadLines() instead.
        if (!Write(command + '\r')) {
            return {};
        }
        return ReadLines(1).chopped(1);
    }

    // Public, because the hang-up test polls and reads the descriptor itself.
    int Fd = -1;
};

// Positions count from 1; a run is cut short at the end of the line; last -1 runs to the end.
QByteArray Cut(const QByteArray& line, int first, int last)
{
    // For the model in "SI BC780XLT,105,200", first 4 and last 11 become mid(3, 8), which gives
    // "BC780XLT".
    return last < 0 ? line.mid(first - 1) : line.mid(first - 1, last - first + 1);
}

QByteArray Blanks(int count)
{
    return QByteArray(count, ' ');
}

// Share of one CPU that this process used during a measuring window.
double CpuShareDuring(std::chrono::milliseconds window)
{
    // User and system time of the whole process, all its threads together, so the work of a
    // background thread is counted too.
    const auto cpu = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const auto cpuBefore = cpu();
    const Clock::time_point wallBefore = Clock::now();
    // The calling thread sleeps through the window and uses almost nothing, so what is measured
    // belongs to the other threads. With 20 ms of CPU time in a 400 ms window the result is 0.05;
    // one spinning thread brings it close to 1.
    std::this_thread::sleep_for(window);
    return std::chrono::duration<double>(cpu() - cpuBefore).count() /
           std::chrono::duration<double>(Clock::now() - wallBefore).count();
}

// In the 400 ms windows used below this allows about 80 ms of CPU time.
constexpr double IdleCpuShare = 0.2; // a spinning thread takes a whole CPU

} // namespace

// Runs the simulator against a real pty and checks both what it answers and how it behaves on the
// line. init() builds a still, unpaced scanner with known content and opens a Slave on it; tests
// write commands through Port, read the replies back and compare them with fixed text or with the
// state of Sim. Tests on scripted replies, silence, splitting and pacing change a setting on Sim
// first, then send. The last two tests build scanners of their own, because they check the default
// content and the scanning that init() replaces or turns off.
class TestSimScanner : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these slots. A slot whose name ends in _data supplies the
    // rows for its namesake, and init() and cleanup() run around each row.
    void init();
    void cleanup();

    void reply_hasFieldsAtTheirPositions_data();
    void reply_hasFieldsAtTheirPositions();
    void lcd_answersFortyOneKeywordLines();
    void lcd_showsTheCurrentChannel_data();
    void lcd_showsTheCurrentChannel();
    void pinnedLcdLines_areShownSixteenWide();
    void pinnedSignal_showsInSgAndSq_data();
    void pinnedSignal_showsInSgAndSq();
    void sbWithLetters_setsTheActiveBanks_data();
    void sbWithLetters_setsTheActiveBanks();
    void maWithNumber_tunesTheScanner();
    void scriptedReply_isSentExactly();
    void emptyScriptedReply_answersNothing();
    void silentScanner_recordsButDoesNotAnswer();
    void sendRaw_arrivesUnasked();
    void split_deliversReplyInPieces_data();
    void split_deliversReplyInPieces();
    void record_keepsCommandsInArrivalOrder();
    void commandsInOneWrite_areHeardAtWireRate();
    void reply_takesAtLeastLatencyAndWireTime_data();
    void reply_takesAtLeastLatencyAndWireTime();
    void reopenedSlave_isStillAnswered();
    void hangUp_endsTheLineAndLeavesTheThreadIdle();
    void defaultContent_looksLikeARealScanner();
    void liveMode_scansAndKeepsTheDisplayConsistent();

private:
    // Port is declared last and so destroyed first, before the scanner whose pty it has open.
    std::unique_ptr<sim::SimScanner> Sim;
    std::unique_ptr<Slave> Port;
};

// A still scanner with known channels, tuned to channel 001, lines unpaced unless a test says.
void TestSimScanner::init()
{
    Sim = std::make_unique<sim::SimScanner>();
    // A live scanner changes channel by itself, as liveMode_scansAndKeepsTheDisplayConsistent()
    // expects. Fixed answers need one that stays where it was put.
    Sim->SetLive(false);
    // Zero turns the pacing off, so replies don't wait for wire time.
    Sim->SetBaudRate(0);
    Sim->SetModel("BC780XLT", 105, 200, "1.07");

    sim::SimChannel first;
    // Frequencies count in steps of 100 Hz: 1183500 is 118.3500 MHz and goes over the wire as
    // 01183500.
    first.Frequency = 1183500;
    first.Text = "Tower";
    first.Tone = 12;
    // With Flag20 and Att left off, the five flags of the MA reply read N F N F N, so neighbours
    // differ.
    first.Trunk = true;
    first.LockOut = true;
    first.Rec = true;
    first.Beep = true;
    Sim->SetChannel(0, first);

    // Every flag the other way round from the first, so that a shifted position shows.
    sim::SimChannel second;
    // Zero must still be sent as eight digits.
    second.Frequency = 0;
    second.Tone = 143;
    second.Flag20 = true;
    second.Att = true;
    Sim->SetChannel(1, second);

    sim::SimChannel top;
    // The largest values a reply has to hold: eight digits without a leading zero and a text of
    // exactly sixteen characters, which gets no padding.
    top.Frequency = 13000000;
    top.Text = "ABCDEFGHIJKLMNOP";
    top.Tone = 39;
    Sim->SetChannel(499, top);
    sim::SimChannel above = top;
    // One step above 1300 MHz, otherwise equal to channel 500. It is stored at index 498, so the
    // wire calls it MA499.
    above.Frequency = 13000001;
    Sim->SetChannel(498, above);

    // One name that needs eight blanks of padding and one that fills all sixteen places.
    Sim->SetBankName(0, "Air Band");
    Sim->SetBankName(1, "Sixteen Chars OK");
    // The bank and the channel both count from 0 here, so bank 0 with channel 2 is answered as "PC
    // A003".
    Sim->SetPriority(0, 2);
    Sim->SetPriority(1, 0); // a channel of another bank
    Sim->SetScanBanks("ACD");
    Sim->SetSignal(159);
    Sim->SetSquelched(true);

    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    // Tunes to channel 001 and shows that the line works before the test begins. The record is
    // cleared right after, because several tests compare the full list of commands heard and would
    // otherwise find this one in it.
    QCOMPARE(Port->Query("MA001").left(4), QByteArray("C001"));
    Sim->ClearReceived();
}

void TestSimScanner::cleanup()
{
    // The slave closes first, while the scanner still serves the pty. Both resets also accept
    // pointers that are already null, as Sim is after the hang-up test.
    Port.reset();
    Sim.reset();
}

void TestSimScanner::reply_hasFieldsAtTheirPositions_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QByteArray>("expected");

    // The SI rows together cover the line from its first character to its end, commas included, so
    // a model name of another length would shift the fields behind it and fail.
    QTest::newRow("SI prefix") << QByteArray("SI") << 1 << 3 << QByteArray("SI ");
    QTest::newRow("SI model") << QByteArray("SI") << 4 << 11 << QByteArray("BC780XLT");
    QTest::newRow("SI version 1") << QByteArray("SI") << 12 << 15 << QByteArray(",105");
    QTest::newRow("SI version 2") << QByteArray("SI") << 16 << -1 << QByteArray(",200");
    QTest::newRow("VR number") << QByteArray("VR") << 1 << -1 << QByteArray("VR1.07");
    QTest::newRow("SG prefix") << QByteArray("SG") << 1 << 1 << QByteArray("S");
    QTest::newRow("SG level") << QByteArray("SG") << 2 << 4 << QByteArray("159");
    QTest::newRow("SG frequency") << QByteArray("SG") << 5 << -1 << QByteArray(" F01183500");
    QTest::newRow("SQ squelched") << QByteArray("SQ") << 1 << -1 << QByteArray("+");
    QTest::newRow("SB active banks") << QByteArray("SB") << 1 << -1 << QByteArray("SB ACD");

    QTest::newRow("bare MA number") << QByteArray("MA") << 1 << 4 << QByteArray("C001");
    // The full line gives the map for the rows that follow: number at 2 to 4, frequency at 7 to
    // 14, one letter per flag at 17, 20, 23, 26 and 29, and the tone from 32 on.
    QTest::newRow("MA001 whole") << QByteArray("MA001") << 1 << -1
                                 << QByteArray("C001 F01183500 TN DF LN AF RN N012");
    QTest::newRow("MA001 number") << QByteArray("MA001") << 2 << 4 << QByteArray("001");
    QTest::newRow("MA001 frequency") << QByteArray("MA001") << 7 << 14 << QByteArray("01183500");
    QTest::newRow("MA001 trunk") << QByteArray("MA001") << 17 << 17 << QByteArray("N");
    QTest::newRow("MA001 flag20") << QByteArray("MA001") << 20 << 20 << QByteArray("F");
    QTest::newRow("MA001 lockout") << QByteArray("MA001") << 23 << 23 << QByteArray("N");
    QTest::newRow("MA001 att") << QByteArray("MA001") << 26 << 26 << QByteArray("F");
    QTest::newRow("MA001 rec") << QByteArray("MA001") << 29 << 29 << QByteArray("N");
    QTest::newRow("MA001 tone") << QByteArray("MA001") << 32 << -1 << QByteArray("012");
    QTest::newRow("MA002 zero MHz") << QByteArray("MA002") << 7 << 14 << QByteArray("00000000");
    QTest::newRow("MA002 trunk") << QByteArray("MA002") << 17 << 17 << QByteArray("F");
    QTest::newRow("MA002 flag20") << QByteArray("MA002") << 20 << 20 << QByteArray("N");
    QTest::newRow("MA002 lockout") << QByteArray("MA002") << 23 << 23 << QByteArray("F");
    QTest::newRow("MA002 att") << QByteArray("MA002") << 26 << 26 << QByteArray("N");
    QTest::newRow("MA002 rec") << QByteArray("MA002") << 29 << 29 << QByteArray("F");
    QTest::newRow("MA002 tone") << QByteArray("MA002") << 32 << -1 << QByteArray("143");
    QTest::newRow("MA500 number") << QByteArray("MA500") << 1 << 4 << QByteArray("C500");
    QTest::newRow("MA500 1300 MHz") << QByteArray("MA500") << 7 << 14 << QByteArray("13000000");
    // Taken with the blanks around it, to show that the field keeps its width at a value above the
    // top of the band.
    QTest::newRow("MA499 above 1300 MHz")
        << QByteArray("MA499") << 5 << 15 << QByteArray(" F13000001 ");

    // The third character carries the answer: N for beep on, F for beep off.
    QTest::newRow("BA beep on") << QByteArray("BA C 001") << 1 << -1 << QByteArray("BAN C001");
    QTest::newRow("BA beep off") << QByteArray("BA C 002") << 3 << 3 << QByteArray("F");
    QTest::newRow("TA C head") << QByteArray("TA C 001") << 1 << 9 << QByteArray("TA C 001 ");
    QTest::newRow("TA C padded text")
        << QByteArray("TA C 001") << 10 << -1 << QByteArray("Tower") + Blanks(11);
    // A channel without a text still sends the full sixteen blanks, so the length of the line does
    // not depend on the content.
    QTest::newRow("TA C empty text") << QByteArray("TA C 002") << 10 << -1 << Blanks(16);
    QTest::newRow("TA C full text")
        << QByteArray("TA C 500") << 10 << -1 << QByteArray("ABCDEFGHIJKLMNOP");
    QTest::newRow("TA B head") << QByteArray("TA B A") << 1 << 7 << QByteArray("TA B A ");
    QTest::newRow("TA B padded name")
        << QByteArray("TA B A") << 8 << -1 << QByteArray("Air Band") + Blanks(8);
    QTest::newRow("TA B full name")
        << QByteArray("TA B B") << 8 << -1 << QByteArray("Sixteen Chars OK");
    QTest::newRow("PC whole") << QByteArray("PC A") << 1 << -1 << QByteArray("PC A003");
    QTest::newRow("PC other bank") << QByteArray("PC B") << 5 << 7 << QByteArray("001");

    // Commands that are known but have a wrong argument: numbers outside 001 to 500, too few or
    // too many digits, bank letters outside A to J, a missing blank, or no argument where one is
    // needed.
    const QByteArray notGood[] = {
        "MA000",    "MA501",  "MA01",     "MA0001",  "MA 01",  "MAabc",  "BA C 000", "BA C 501",
        "BA X 001", "BAC001", "TA C 501", "TA C 00", "TA B K", "TA B a", "TA X 001", "PC K",
        "PC a",     "PC",     "PCA",      "SB AK",   "SB a",   "SBA"};
    for (const QByteArray& command : notGood) {
        QTest::newRow(("NG " + command).constData()) << command << 1 << -1 << QByteArray("NG");
    }
    // Not commands at all, which gives ERR and not NG. Lower case and extra letters behind a known
    // name fall in this group.
    const QByteArray unknown[] = {"KEY00", "KEY01", "si", "ma001", "XYZ", "SIX", "LCDX", ""};
    for (const QByteArray& command : unknown) {
        QTest::newRow(("ERR '" + command + "'").constData())
            << command << 1 << -1 << QByteArray("ERR");
    }
}

void TestSimScanner::reply_hasFieldsAtTheirPositions()
{
    QFETCH(QByteArray, command);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QByteArray, expected);

    // A second command right behind shows that the reply is one line with one carriage return
    // and nothing after it.
    QVERIFY(Port->Write(command + "\rVR\r"));
    // An additional line from the command would push the reply to VR out of the first two lines; a
    // missing one would leave the count short until the wait ran out.
    const QByteArray received = Port->ReadLines(2);
    QVERIFY2(received.endsWith("\rVR1.07\r"), received.constData());
    QCOMPARE(received.count('\r'), 2);
    QVERIFY(!received.contains('\n'));
    const QByteArray line = received.left(received.indexOf('\r'));
    QCOMPARE(Cut(line, first, last), expected);
}

void TestSimScanner::lcd_answersFortyOneKeywordLines()
{
    const QList<QByteArray> keywords = {
        "P",     "E",   "M",    "L",    "BANK", "LIST", "SCAN",  "TRUNK", "FDOT", "N",   "DCS",
        "CTCSS", "AM",  "FM",   "WFM",  "SRCH", "HOLD", "FREQ",  "CHAN",  "PRI",  "DLY", "LOUT",
        "ALPHA", "RMT", "AUTO", "CDOT", "HZ",   "S",    "KLOC",  "ATT",   "LINE", "ALT", "DATA",
        "BAR",   "SMT", "BNK",  "CHN",  "FRQ",  "CTC",  "LINE1", "LINE2"};
    QVERIFY(Port->Write("LCD\rVR\r"));
    const QByteArray received = Port->ReadLines(42);
    QVERIFY2(received.endsWith("\rVR1.07\r"), received.constData());
    QVERIFY(!received.contains('\n'));
    // Removes "\rVR1.07\r", eight bytes. The carriage return of the last display line goes with
    // it, so that split() gives no empty entry at the end.
    const QList<QByteArray> lines = received.chopped(8).split('\r');
    QCOMPARE(lines.size(), keywords.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        QCOMPARE(line.left(line.indexOf(' ')), keywords[i]);
        const QByteArray value = line.mid(keywords[i].size() + 1);
        QVERIFY2(!value.isEmpty() && value.trimmed() == value, line.constData());
        // The order of the keywords matters for these limits. The first 33 are on/off indicators;
        // BAR, SMT and BNK follow with other forms; from index 36 on the values are in brackets.
        if (i < 33) {
            QVERIFY2(value == "+" || value == "-", line.constData());
        } else if (i >= 36) {
            QVERIFY2(value.startsWith('[') && value.endsWith(']'), line.constData());
        }
    }
    // "LINE1 " is six characters, and the value is sixteen characters of text between two
    // brackets.
    QCOMPARE(lines[39].size(), 6 + 18);
    QCOMPARE(lines[40].size(), 6 + 18);
}

void TestSimScanner::lcd_showsTheCurrentChannel_data()
{
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("CHN") << QByteArray("CHN") << QByteArray("[001]");
    QTest::newRow("FRQ") << QByteArray("FRQ") << QByteArray("[ 118.3500]");
    QTest::newRow("BNK") << QByteArray("BNK") << QByteArray("A");
    QTest::newRow("CTC") << QByteArray("CTC") << QByteArray("[100.0]");
    QTest::newRow("CTCSS") << QByteArray("CTCSS") << QByteArray("+");
    QTest::newRow("DCS") << QByteArray("DCS") << QByteArray("-");
    QTest::newRow("TRUNK") << QByteArray("TRUNK") << QByteArray("+");
    QTest::newRow("LOUT") << QByteArray("LOUT") << QByteArray("+");
    QTest::newRow("ATT") << QByteArray("ATT") << QByteArray("-");
    QTest::newRow("AM") << QByteArray("AM") << QByteArray("+");
    QTest::newRow("FM") << QByteArray("FM") << QByteArray("-");
    QTest::newRow("PRI") << QByteArray("PRI") << QByteArray("-");
    QTest::newRow("S squelched") << QByteArray("S") << QByteArray("-");
    QTest::newRow("SCAN held by MA") << QByteArray("SCAN") << QByteArray("-");
    QTest::newRow("HOLD held by MA") << QByteArray("HOLD") << QByteArray("+");
    QTest::newRow("SMT") << QByteArray("SMT") << QByteArray("159");
    QTest::newRow("LINE1") << QByteArray("LINE1") << "[Tower" + Blanks(11) + ']';
    QTest::newRow("LINE2") << QByteArray("LINE2") << "[ 118.3500 AM" + Blanks(4) + ']';
}

void TestSimScanner::lcd_showsTheCurrentChannel()
{
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArray, value);

    QVERIFY(Port->Write("LCD\r"));
    const QList<QByteArray> lines = Port->ReadLines(41).split('\r');
    QByteArray found;
    for (const QByteArray& line : lines) {
        // Compares with the blank included, since "CTC" would otherwise match the CTCSS line as
        // well and "S" would match SCAN.
        if (line.startsWith(keyword + ' ')) {
            found = line.mid(keyword.size() + 1);
        }
    }
    QCOMPARE(found, value);
}

void TestSimScanner::pinnedLcdLines_areShownSixteenWide()
{
    Sim->SetLcdLines("  Hello", "A very long line that is cut");
    QVERIFY(Port->Write("LCD\r"));
    const QList<QByteArray> lines = Port->ReadLines(41).split('\r');
    QVERIFY(lines.size() >= 41);
    // Two leading blanks and "Hello" make seven characters, so nine blanks fill the line to
    // sixteen.
    QCOMPARE(lines[39], "LINE1 [  Hello" + Blanks(9) + ']');
    QCOMPARE(lines[40], QByteArray("LINE2 [A very long line]"));
}

void TestSimScanner::pinnedSignal_showsInSgAndSq_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("squelched");
    QTest::addColumn<QByteArray>("sgLevel");
    QTest::addColumn<QByteArray>("sq");

    QTest::newRow("quiet") << 0 << true << QByteArray("000") << QByteArray("+");
    QTest::newRow("weak") << 7 << false << QByteArray("007") << QByteArray("-");
    QTest::newRow("full") << 255 << false << QByteArray("255") << QByteArray("-");
}

void TestSimScanner::pinnedSignal_showsInSgAndSq()
{
    QFETCH(int, level);
    QFETCH(bool, squelched);
    QFETCH(QByteArray, sgLevel);
    QFETCH(QByteArray, sq);

    // Pinned on the object, then read over the wire. Level and squelch are set separately, and SQ
    // follows the squelch setting.
    Sim->SetSignal(level);
    Sim->SetSquelched(squelched);
    QCOMPARE(Cut(Port->Query("SG"), 2, 4), sgLevel);
    QCOMPARE(Port->Query("SQ"), sq);
}

void TestSimScanner::sbWithLetters_setsTheActiveBanks_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("active");

    QTest::newRow("three banks") << QByteArray("SB BDJ") << QByteArray("OK") << QByteArray("BDJ");
    QTest::newRow("out of order") << QByteArray("SB JA") << QByteArray("OK") << QByteArray("AJ");
    QTest::newRow("twice") << QByteArray("SB AA") << QByteArray("OK") << QByteArray("A");
    QTest::newRow("none") << QByteArray("SB ") << QByteArray("OK") << QByteArray("");
    // The command is refused as a whole, so the set from init() is still active afterwards.
    QTest::newRow("bad letter keeps set")
        << QByteArray("SB AK") << QByteArray("NG") << QByteArray("ACD");
}

void TestSimScanner::sbWithLetters_setsTheActiveBanks()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, active);

    QCOMPARE(Port->Query(command), answer);
    // Checked on both sides: the reply to SB and the state of the object must give the same
    // letters, sorted and without repeats.
    QCOMPARE(Port->Query("SB"), "SB " + active);
    QCOMPARE(Sim->ScanBanks(), active);
}

void TestSimScanner::maWithNumber_tunesTheScanner()
{
    sim::SimChannel seventh;
    seventh.Frequency = 4625625;
    // Index 6 on the object is channel 007 on the wire. SG must then show this channel's
    // frequency, which proves that MA tuned the radio and did not just read the memory.
    Sim->SetChannel(6, seventh);

    QCOMPARE(Cut(Port->Query("MA007"), 1, 4), QByteArray("C007"));
    QCOMPARE(Sim->CurrentChannel(), 6);
    QCOMPARE(Cut(Port->Query("MA"), 2, 4), QByteArray("007"));
    QCOMPARE(Cut(Port->Query("SG"), 7, 14), QByteArray("04625625"));

    // A refused MA and a BA for channel 002 must both leave the radio on 007.
    QCOMPARE(Port->Query("MA000"), QByteArray("NG"));
    QCOMPARE(Port->Query("BA C 002"), QByteArray("BAF C002"));
    QCOMPARE(Cut(Port->Query("MA"), 2, 4), QByteArray("007"));
}

void TestSimScanner::scriptedReply_isSentExactly()
{
    // A newline, a control byte and a display line that is too short: a script goes out byte for
    // byte, with no layout applied.
    const QByteArray lcd = "P +\r\nGARBAGE \x01\rLINE1 [short]\r";
    Sim->SetReply("LCD", lcd);
    Sim->SetReply("SQ", "no carriage return");
    QVERIFY(Port->Write("LCD\rSQ\rVR\r"));
    // The script for LCD holds three carriage returns, the one for SQ has none, and VR adds the
    // fourth. Since SQ does not end its line, the version follows directly behind its text.
    QCOMPARE(Port->ReadLines(4), lcd + "no carriage returnVR1.07\r");

    // Once the scripts are gone, SQ gives its built-in answer again.
    Sim->ClearReplies();
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
}

void TestSimScanner::emptyScriptedReply_answersNothing()
{
    // An empty script is not the same as no script: the scanner hears the command and sends
    // nothing, not even a carriage return. The first line to arrive is therefore the reply to VR.
    Sim->SetReply("SI", QByteArray());
    QVERIFY(Port->Write("SI\rVR\r"));
    QCOMPARE(Port->ReadLines(1), QByteArray("VR1.07\r"));
    QCOMPARE(Sim->Commands(), QList<QByteArray>({"SI", "VR"}));
}

void TestSimScanner::silentScanner_recordsButDoesNotAnswer()
{
    Sim->SetSilent(true);
    QVERIFY(Port->Write("SI\r"));
    // Waits until SI has been recorded. If the silence were lifted earlier, the scanner might
    // handle SI only afterwards and answer it.
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands(), QList<QByteArray>({"SI"}), 3000);

    // Had the silent scanner answered, its reply would come before this one.
    Sim->SetSilent(false);
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
}

void TestSimScanner::sendRaw_arrivesUnasked()
{
    Sim->SendRaw("UNASKED\r");
    QCOMPARE(Port->ReadLines(1), QByteArray("UNASKED\r"));
    // Bytes that the scanner sends by itself must not appear among the commands it heard.
    QVERIFY(Sim->Commands().isEmpty());
}

void TestSimScanner::split_deliversReplyInPieces_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<int>>("cuts");
    QTest::addColumn<QList<QByteArray>>("pieces");

    QTest::newRow("inside fields")
        << QByteArray("MA001") << QList<int>{3, 7}
        << QList<QByteArray>{"C00", "1 F0", "1183500 TN DF LN AF RN N012\r"};
    QTest::newRow("before the carriage return")
        << QByteArray("VR") << QList<int>{6} << QList<QByteArray>{"VR1.07", "\r"};
    // The reply is two bytes long, so both cuts lie behind its end. They have no effect and must
    // not produce empty pieces.
    QTest::newRow("cut beyond the reply")
        << QByteArray("SQ") << QList<int>{5, 1000} << QList<QByteArray>{"+\r"};
}

void TestSimScanner::split_deliversReplyInPieces()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<int>, cuts);
    QFETCH(QList<QByteArray>, pieces);

    // The pause is long enough that two pieces never meet in one read.
    Sim->SetSplit(cuts, 300ms);
    QVERIFY(Port->Write(command + '\r'));
    QList<QByteArray> received;
    const Clock::time_point end = Clock::now() + ReplyWait;
    while (received.size() < pieces.size()) {
        // ReadChunk() keeps the result of each read() apart, where ReadLines() would join the
        // pieces. One end time covers the whole reply; the longest row needs two pauses, 600 ms of
        // the 3000.
        const QByteArray chunk = Port->ReadChunk(end);
        if (chunk.isEmpty()) {
            break;
        }
        received.append(chunk);
    }
    QCOMPARE(received, pieces);
}

void TestSimScanner::record_keepsCommandsInArrivalOrder()
{
    // Newlines are skipped, both ahead of a command and after a carriage return, as they are when
    // a program ends its lines with both characters.
    QVERIFY(Port->Write("\nSI\r"));
    QCOMPARE(Port->ReadLines(1), QByteArray("SI BC780XLT,105,200\r"));
    QVERIFY(Port->Write("VR\r\nKEY00\r"));
    QCOMPARE(Port->ReadLines(2), QByteArray("VR1.07\rERR\r"));
    Sim->SetSilent(true);
    QVERIFY(Port->Write("MA001\r"));

    // Four different cases are recorded alike: answered commands, one preceded by a newline, one
    // answered with ERR, and one heard in silence. The names are stored without their line ends.
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands(), QList<QByteArray>({"SI", "VR", "KEY00", "MA001"}),
                              3000);
    const QList<sim::SimRecord> records = Sim->Received();
    QCOMPARE(records.size(), 4);
    QVERIFY(records[0].Arrival.count() >= 0);
    for (int i = 1; i < records.size(); ++i) {
        // Equal times are allowed, because arrivals are whole milliseconds and two commands can
        // fall in the same one.
        QVERIFY(records[i].Arrival >= records[i - 1].Arrival);
    }

    Sim->ClearReceived();
    QVERIFY(Sim->Received().isEmpty());
}

void TestSimScanner::commandsInOneWrite_areHeardAtWireRate()
{
    // Slow on purpose. At 19200 baud the bound below would come to 1 - 1 = 0 and prove nothing.
    constexpr int Baud = 1200;
    Sim->SetBaudRate(Baud);
    QVERIFY(Port->Write("SI\rVR\r"));
    // Both records must be there before they are indexed below.
    QTRY_COMPARE_WITH_TIMEOUT(Sim->Commands().size(), 2, 3000);
    const QList<sim::SimRecord> records = Sim->Received();
    // "VR\r" is three bytes behind the end of "SI\r"; arrivals are whole milliseconds.
    const auto apart = records[1].Arrival - records[0].Arrival;
    // Ten bits per byte, with start and stop bit: 3 * 10 * 1000 / 1200 is 25 ms. One is taken off
    // for the rounding of the two arrivals, so at least 24 is required.
    QVERIFY2(apart.count() >= 3 * 10 * 1000 / Baud - 1, QByteArray::number(apart.count()));
}

void TestSimScanner::reply_takesAtLeastLatencyAndWireTime_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("lines");

    // The rows cover pacing alone on a long and a short reply, latency alone, and both together,
    // where the two times must add up.
    QTest::newRow("LCD at 19200") << 19200 << 0 << QByteArray("LCD") << 41;
    QTest::newRow("MA at 4800") << 4800 << 0 << QByteArray("MA001") << 1;
    QTest::newRow("latency alone") << 0 << 250 << QByteArray("SI") << 1;
    QTest::newRow("latency and 9600") << 9600 << 150 << QByteArray("TA C 001") << 1;
}

void TestSimScanner::reply_takesAtLeastLatencyAndWireTime()
{
    QFETCH(int, baud);
    QFETCH(int, latency);
    QFETCH(QByteArray, command);
    QFETCH(int, lines);

    Sim->SetBaudRate(baud);
    Sim->SetLatency(std::chrono::milliseconds(latency));
    // Taken before the write, so the time the command itself needs can only lengthen the measured
    // span and never break the lower bound.
    const Clock::time_point start = Clock::now();
    QVERIFY(Port->Write(command + '\r'));
    const QByteArray reply = Port->ReadLines(lines, 10s);
    const auto took = Clock::now() - start;
    QCOMPARE(reply.count('\r'), lines);

    // A lower bound only: the line may be slower, never faster.
    const auto wire =
        std::chrono::nanoseconds(baud > 0 ? reply.size() * 10 * 1000000000LL / baud : 0);
    QVERIFY2(took >= std::chrono::milliseconds(latency) + wire,
             QByteArray::number(std::chrono::duration<double, std::milli>(took).count()));
}

void TestSimScanner::reopenedSlave_isStillAnswered()
{
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
    Port->Close();
    // While no slave is open, a Linux pty master reports a hang-up to poll() at once, every time.
    // A server that simply polled again would take a whole CPU.
    QVERIFY2(CpuShareDuring(400ms) < IdleCpuShare, "the server spins with the slave closed");

    Port = std::make_unique<Slave>(Sim->PortName());
    QVERIFY(Port->IsOpen());
    QCOMPARE(Port->Query("SI"), QByteArray("SI BC780XLT,105,200"));
    // Closed and opened again with no pause between, unlike the first time, when the server had
    // 400 ms to notice.
    Port->Close();
    Port = std::make_unique<Slave>(Sim->PortName());
    QCOMPARE(Port->Query("SQ"), QByteArray("+"));
}

void TestSimScanner::hangUp_endsTheLineAndLeavesTheThreadIdle()
{
    QCOMPARE(Port->Query("VR"), QByteArray("VR1.07"));
    Sim->HangUp();

    // Polled here directly because ReadChunk() gives the same empty result for a timeout and for a
    // dead line, and this test has to tell them apart.
    pollfd fd{Port->Fd, POLLIN, 0};
    QVERIFY(poll(&fd, 1, 3000) == 1);
    char byte = 0;
    const ssize_t n = read(Port->Fd, &byte, 1);
    // A dead line shows either as end of file or as EIO, and both are accepted. The reply to VR
    // was read before the hang-up, so no byte of it can be left over.
    QVERIFY2(n == 0 || (n < 0 && errno == EIO), "the slave still reads after the hang-up");

    // Sending after the hang-up must neither fail the process nor start the thread spinning.
    Sim->SendRaw("ignored\r");
    QVERIFY2(CpuShareDuring(400ms) < IdleCpuShare, "the server spins after the hang-up");

    // Destroyed from another thread so that the time it takes can be checked. Sim is null
    // afterwards, which cleanup() accepts.
    auto destroyed = std::async(std::launch::async, [this] { Sim.reset(); });
    QVERIFY(destroyed.wait_for(5s) == std::future_status::ready);
}

void TestSimScanner::defaultContent_looksLikeARealScanner()
{
    // A new scanner, because init() has replaced several channels, names and priorities in Sim.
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
        // Stored in steps of 100 Hz, so dividing by 10000 gives MHz.
        const double mhz = channel.Frequency / 10000.0;
        const bool inBand =
            (mhz >= 25 && mhz <= 512) || (mhz >= 806 && mhz <= 956) || (mhz >= 1240 && mhz <= 1300);
        QVERIFY2(inBand, QByteArray::number(mhz));
        QVERIFY(channel.Text.size() <= 16);
        QVERIFY(channel.Tone <= 143);
        // Each condition adds 0 or 1, so these end up as the number of channels with that
        // property.
        emptyTexts += channel.Text.isEmpty();
        lockedOut += channel.LockOut;
        trunked += channel.Trunk;
        toned += channel.Tone != 0;
        frequencies.insert(channel.Frequency);
    }
    // Ranges and not exact numbers: the content must be varied, with some channels of each kind
    // but not all of them, and may change within those limits.
    QVERIFY(emptyTexts > 0 && emptyTexts < 250);
    QVERIFY(lockedOut > 0 && lockedOut < 100);
    QVERIFY(trunked > 0 && trunked < 500);
    QVERIFY(toned > 0 && toned < 500);
    // Out of 500 channels, so a few may share a frequency.
    QVERIFY(frequencies.size() > 400);
    QVERIFY(!fresh.ScanBanks().isEmpty());

    for (char letter = 'A'; letter <= 'J'; ++letter) {
        const QByteArray bank(1, letter);
        // The bank name stands behind the seven characters of the head, at 8 to 23. Trimming shows
        // whether it is more than padding.
        QVERIFY(!Cut(port.Query("TA B " + bank), 8, 23).trimmed().isEmpty());
        const int priority = Cut(port.Query("PC " + bank), 5, 7).toInt();
        // A bank holds 50 channels. Number 100 gives 99 / 50 = 1, which is B, and number 101 gives
        // 2, which is C; without the subtraction 100 would count as C.
        QCOMPARE((priority - 1) / 50, letter - 'A');
    }
}

void TestSimScanner::liveMode_scansAndKeepsTheDisplayConsistent()
{
    // SetLive() is not called, so this scanner runs in its default state, in which it scans by
    // itself.
    sim::SimScanner live;
    live.SetBaudRate(0);
    Slave port(live.PortName());
    QVERIFY(port.IsOpen());
    const QByteArray active = live.ScanBanks();

    const int first = live.CurrentChannel();
    // Waits for the first step of the scan, then for a signal. The second condition sends a new SG
    // each time it is tried, so it follows the radio as it moves.
    QTRY_VERIFY_WITH_TIMEOUT(live.CurrentChannel() != first, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Cut(port.Query("SG"), 2, 4).toInt() > 0, 20000);

    port.Write("LCD\r");
    const QList<QByteArray> lines = port.ReadLines(41).split('\r');
    QVERIFY(lines.size() >= 41);
    QVERIFY(lines[36].startsWith("CHN ["));
    // The channel is taken from the display and not from CurrentChannel(), because the radio may
    // have moved on since. The other lines of the same answer have to fit this number. "CHN [" is
    // five characters, so the three digits start at offset 5.
    const int index = lines[36].mid(5, 3).toInt() - 1;
    // Only active banks may be scanned. Channel 123 has index 122, and 122 / 50 = 2 gives the
    // letter C.
    QVERIFY(active.contains(char('A' + index / 50)));
    const quint32 frequency = live.Channel(index).Frequency;
    // Four decimals, filled to nine characters on the left: 118.3500 gets one blank, 1300.0000
    // none.
    const QByteArray mhz = QByteArray::number(frequency / 10000.0, 'f', 4).rightJustified(9, ' ');
    QCOMPARE(lines[37], "FRQ [" + mhz + ']');
    QCOMPARE(lines[35], "BNK " + QByteArray(1, char('A' + index / 50)));
}

QTEST_GUILESS_MAIN(TestSimScanner)
#include "tst_simscanner.moc"
