// Soak: thousands of LCD polls, bank readings and command-line sends against a fast simulated
// scanner, started from the pages of the real main window and interleaved through the link's
// queue, with stray lines, garbled bytes and late replies injected. It prints how resident memory
// grew from the first to the last quarter of the run, and how many replies reached the wrong
// exchange or rows showed another channel's values, both checked against the simulator's content.

#include "bench/Measure.h"

#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/ScannerText.h"
#include "sim/SimScanner.h"
#include "ui/banks/BankUnit.h"
#include "ui/banks/ChannelTexts.h"
#include "ui/cmdline/DebugUnit.h"
#include "ui/main/MainUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <malloc.h>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr int Rounds = 1200;
// Rounds before the memory samples start: the command log's first drops and the allocator's
// first peaks settle in them.
constexpr int SettlingRounds = 100;
// Polls that each round waits for on the LCD page, after its bank reading and sends.
constexpr int PollsPerRound = 4;
// The LCD page's timer runs at this period instead of 500 ms, so that thousands of polls fit in
// a few minutes; each poll is still the page's own tick.
constexpr milliseconds PollPeriod{1};
// A stray line ahead of every Nth reply, garbled bytes (no carriage return) ahead of every Mth:
// a garbled reply to one of the link's own reads waits out the reply time-out.
constexpr int StrayEvery = 37;
constexpr int GarbleEvery = 20011;
constexpr int GarbleBytes = 5;
const QByteArray StrayText = "#?GARBLED 12500";
// A reply held past the reply time-out, on a few bank readings of bank C.
const QByteArray LateCommand = "TA C 123";
constexpr int LateBank = 2;
constexpr milliseconds LateBy{2700};
constexpr int LateEveryRounds = 300;
constexpr int LateRoundOffset = 152;
constexpr milliseconds RoundLimit{60000};

constexpr int Level = 123;
const QByteArray Line1 = "Soak line one 16";
const QByteArray Line2 = "Soak line two 16";
// Commands that only the command line sends in this run.
const std::array<QByteArray, 3> Typed{"SI", "VR", "SB"};

// Heap bytes in use, mmapped blocks included, in MB: what the program holds, without the pages
// that the allocator keeps for reuse.
double HeapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

QList<double> QuarterMeans(const std::vector<double>& values)
{
    QList<double> means;
    const std::size_t quarter = values.size() / 4;
    for (std::size_t from = 0; from + quarter <= values.size() && means.size() < 4;
         from += quarter) {
        means << std::accumulate(values.begin() + long(from), values.begin() + long(from + quarter),
                                 0.0) /
                     double(quarter);
    }
    return means;
}

QString Figures(const QList<double>& values)
{
    QStringList texts;
    for (const double value : values) {
        texts << QString::number(value, 'f', 1);
    }
    return texts.join(QStringLiteral(", "));
}

QByteArray TrimmedEnd(QByteArray text)
{
    while (text.endsWith(' ')) {
        text.chop(1);
    }
    return text;
}

// The reply prefix of a typed command, as the scanner answers it.
QByteArray TypedReplyPrefix(const QByteArray& command)
{
    return command == "SI" ? QByteArray("SI ") : command;
}

// The rounds whose bank reading gets the late reply.
bool IsLateRound(int round)
{
    return round % BankCount == LateBank && round % LateEveryRounds == LateRoundOffset;
}

int LateRounds()
{
    int late = 0;
    for (int round = 0; round < SettlingRounds + Rounds; ++round) {
        late += IsLateRound(round) ? 1 : 0;
    }
    return late;
}

bool RunUntil(const std::function<bool()>& done, milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(limit.count())) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct TCounts {
    int Polls = 0;
    int PollsChecked = 0;
    int PollsAfterFault = 0;
    int WrongPolls = 0;
    int Sends = 0;
    int SendsChecked = 0;
    int SendsAfterFault = 0;
    int WrongSends = 0;
    int UnansweredSends = 0;
    int Readings = 0;
    int ChannelsRead = 0;
    int ChannelsUnread = 0;
    int WrongChannels = 0;
    int TextsMissing = 0;
    int WrongNames = 0;
    int WrongPriorities = 0;
    int SilentReadings = 0;
    int PageRows = 0;
    int WrongPageRows = 0;
    int PageTextsMissing = 0;
    int Switches = 0;
    int Errors = 0;
    // A few examples of each kind of fault seen.
    QMap<QString, QStringList> Examples;
};

class TSoak {
public:
    TSoak();
    void Run(QTextStream& out);

private:
    struct TSent {
        QByteArray Command;
        std::optional<QByteArray> Reply;
    };
    struct THeard {
        QByteArray Command;
        bool Faulty = false;
    };

    void Connect();
    void WarmUp();
    void Round(int round);
    void QueueBankReading(int bank);
    void CheckReading(int bank, const TChannelBank& read, const QByteArray& priority);
    enum class TMatch { Same, TextMissing, Other };
    TMatch Compare(int index, const TChannelInfo& channel) const;
    void CheckPages();
    void PollEnded();
    void Account();
    void CheckPoll();
    void CheckSend(const TSent& sent, bool faulty);
    void Note(const QString& kind, const QString& example);
    void Show(QWidget* page);

    sim::SimScanner Sim;
    TMainForm Form;
    TBC780XLT* Link = nullptr;
    std::vector<sim::SimChannel> Content;
    std::array<QByteArray, BankCount> Names;
    std::array<int, BankCount> Priorities{};
    TCounts Counts;
    qint64 Replies = 0;
    std::deque<THeard> LastHeard;
    std::deque<TSent> Sends;
    int PollsSeen = 0;
    bool ReadingDone = false;
    int SentCount = 0;
};

TSoak::TSoak() : Content(std::size_t(ChannelCount))
{
    Sim.SetLive(false);
    Sim.SetBaudRate(0);
    Sim.SetLatency(milliseconds(0));
    Sim.SetSignal(Level);
    Sim.SetSquelched(false);
    Sim.SetLcdLines(Line1, Line2);
    for (int bank = 0; bank < BankCount; ++bank) {
        Names[std::size_t(bank)] = "Soak bank " + QByteArray(1, BankLetter(bank));
        Priorities[std::size_t(bank)] = bank * ChannelsPerBank + (bank * 11) % ChannelsPerBank;
        Sim.SetBankName(bank, Names[std::size_t(bank)]);
        Sim.SetPriority(bank, Priorities[std::size_t(bank)]);
    }
    for (int index = 0; index < ChannelCount; ++index) {
        Content[std::size_t(index)] = Sim.Channel(index);
    }
    TComSettings settings = Form.ComPort1->Settings();
    settings.Port = Sim.PortName();
    Form.ComPort1->ApplySettings(settings);
}

void TSoak::Connect()
{
    ConnectLeavingSetup(Form);
    Link = Form.Scanner.get();
    Form.resize(715, 558);
    Form.show();
    Form.LCDTimer->setInterval(PollPeriod);
    // Connected after the window's own handler: it runs once the tick is over.
    QObject::connect(Form.LCDTimer, &QTimer::timeout, &Form, [this] { PollEnded(); });
    const auto sent = Link->OnCommandSent;
    Link->OnCommandSent = [this, sent](TBC780XLT* sender, const QByteArray& command) {
        Sends.push_back({command, std::nullopt});
        ++SentCount;
        sent(sender, command);
    };
    const auto received = Link->OnLineReceived;
    Link->OnLineReceived = [this, received](TBC780XLT* sender, const QByteArray& line) {
        if (!Sends.empty() && !Sends.back().Reply) {
            Sends.back().Reply = TrimmedEnd(WithoutLineEnds(line));
        }
        received(sender, line);
    };
    // The command log at its limit from the start, with lines like those the sends add: its
    // growth up to the limit is by design, and shorter lines would grow it until all are gone.
    for (int line = 0; line < TDebugFrame::LogLineLimit; line += 2) {
        Form.DebugFrame->LogLine(Typed[std::size_t(line / 2) % Typed.size()], Qt::red,
                                 TFontStyle::fsBold);
        Form.DebugFrame->LogLine("SI BC780XLT,105,200", Qt::black, {});
    }
    Sim.ClearReceived();
    Sim.SetStrayLine(StrayEvery, StrayText);
    Sim.SetStrayBytes(GarbleEvery, GarbleBytes);
}

void TSoak::Show(QWidget* page)
{
    Form.PageControl1->setCurrentWidget(page);
    ++Counts.Switches;
}

// Every bank page's first showing, with the faults already armed.
void TSoak::WarmUp()
{
    Show(Form.TabSheet3);
    for (int bank = 0; bank < BankCount; ++bank) {
        Form.BankPageControl->setCurrentIndex(bank);
        ++Counts.Switches;
        const TBankFrame* page = Form.BankFrames[bank];
        RunUntil([page] { return page->BankList->isVisible(); }, RoundLimit);
    }
}

void TSoak::QueueBankReading(int bank)
{
    ReadingDone = false;
    TBC780XLT* link = Link;
    link->RunWhenIdle([this, link, bank] {
        try {
            // A bank is read once per link; with its cache cleared it is read in full again.
            link->ForgetBank(bank);
            TChannelBank read;
            const bool answered = link->ReadBank(bank, read);
            const QByteArray priority =
                answered ? link->ReadPriorityChannel(bank).value_or(QByteArray()) : QByteArray();
            Counts.SilentReadings += answered ? 0 : 1;
            CheckReading(bank, read, priority);
        } catch (const std::exception&) {
            ++Counts.Errors;
        }
        ++Counts.Readings;
        ReadingDone = true;
    });
}

// A channel read as valid holds the scanner's values for it, or its text is missing: the "TA C "
// reply that never came reads as an empty text, and the channel counts as read all the same.
TSoak::TMatch TSoak::Compare(int index, const TChannelInfo& channel) const
{
    const sim::SimChannel& held = Content[std::size_t(index)];
    const bool memory = channel.Number == ChannelNumberText(index) &&
                        std::llround(channel.Frequency * 10000) == qint64(held.Frequency) &&
                        channel.Tone == held.Tone && channel.Trunk == held.Trunk &&
                        channel.Flag20 == held.Flag20 && channel.LockOut == held.LockOut &&
                        channel.Att == held.Att && channel.Rec == held.Rec &&
                        channel.Beep == held.Beep;
    const QByteArray text = TrimmedEnd(held.Text);
    if (!memory) {
        return TMatch::Other;
    }
    if (channel.Text == text) {
        return TMatch::Same;
    }
    return channel.Text.isEmpty() ? TMatch::TextMissing : TMatch::Other;
}

void TSoak::CheckReading(int bank, const TChannelBank& read, const QByteArray& priority)
{
    for (int slot = 0; slot < ChannelsPerBank; ++slot) {
        const int index = TBC780XLT::ChannelNumber(bank, slot);
        const TChannelInfo& channel = read.Channels[std::size_t(slot)];
        if (!channel.Valid) {
            ++Counts.ChannelsUnread;
            continue;
        }
        ++Counts.ChannelsRead;
        const TMatch match = Compare(index, channel);
        if (match == TMatch::TextMissing) {
            ++Counts.TextsMissing;
            Note(QStringLiteral("text missing"),
                 QStringLiteral("channel %1 read, its text missing")
                     .arg(QString::fromLatin1(ChannelNumberText(index))));
        } else if (match == TMatch::Other) {
            ++Counts.WrongChannels;
            Note(QStringLiteral("other channel"),
                 QStringLiteral("channel %1 read as %2 MHz \"%3\"")
                     .arg(QString::fromLatin1(ChannelNumberText(index)))
                     .arg(double(channel.Frequency), 0, 'f', 4)
                     .arg(ScannerText(channel.Text)));
        }
    }
    // An unanswered name or priority is empty, which is no other bank's value.
    if (!read.Name.isEmpty() && read.Name != Names[std::size_t(bank)]) {
        ++Counts.WrongNames;
        Note(QStringLiteral("other bank"), QStringLiteral("bank %1 named \"%2\"")
                                               .arg(QLatin1Char(BankLetter(bank)))
                                               .arg(ScannerText(read.Name)));
    }
    if (!priority.isEmpty() && priority != ChannelNumberText(Priorities[std::size_t(bank)])) {
        ++Counts.WrongPriorities;
        Note(QStringLiteral("other bank"), QStringLiteral("bank %1 priority %2")
                                               .arg(QLatin1Char(BankLetter(bank)))
                                               .arg(ScannerText(priority)));
    }
}

void TSoak::CheckPages()
{
    for (int bank = 0; bank < BankCount; ++bank) {
        const TBankFrame* page = Form.BankFrames[bank];
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            const TEntry* entry = page->EntryOfRow(slot);
            const int index = TBC780XLT::ChannelNumber(bank, slot);
            const sim::SimChannel& held = Content[std::size_t(index)];
            const bool priority = index == Priorities[std::size_t(bank)];
            if (!entry || entry->Unread) {
                continue;
            }
            ++Counts.PageRows;
            const bool memory =
                entry->Number == ChannelNumberText(index) &&
                entry->FreqEdit->text() == FrequencyText(held.Frequency / 10000.0L) &&
                entry->ToneCombo->currentIndex() == held.Tone &&
                entry->AttCheck->isChecked() == held.Att &&
                entry->LockOutCheck->isChecked() == held.LockOut &&
                entry->BeepCheck->isChecked() == held.Beep &&
                entry->RecCheck->isChecked() == held.Rec &&
                entry->TrunkCheck->isChecked() == held.Trunk &&
                (!entry->PriRadio->isChecked() || priority);
            const QString text = entry->TextEdit->text();
            if (memory && text.isEmpty() && !TrimmedEnd(held.Text).isEmpty()) {
                ++Counts.PageTextsMissing;
                Note(QStringLiteral("text missing"),
                     QStringLiteral("bank page row %1 read, its text missing")
                         .arg(QString::fromLatin1(ChannelNumberText(index))));
            } else if (!memory || text != ScannerText(TrimmedEnd(held.Text))) {
                ++Counts.WrongPageRows;
                Note(QStringLiteral("other channel"),
                     QStringLiteral("bank page row %1 shows %2 \"%3\"")
                         .arg(QString::fromLatin1(ChannelNumberText(index)),
                              entry->FreqEdit->text(), text));
            }
        }
    }
}

// After each tick of the LCD page's timer. While the link is busy the tick sent nothing.
void TSoak::PollEnded()
{
    if (Link->Busy()) {
        return;
    }
    Account();
    CheckPoll();
}

// Takes the simulator's record: the Nth reply since the faults were armed is the Nth command
// heard, so which replies had a stray line or garbled bytes ahead of them is known.
void TSoak::Account()
{
    const QList<sim::SimRecord> heard = Sim.Received();
    Sim.ClearReceived();
    for (const sim::SimRecord& record : heard) {
        ++Replies;
        const bool faulty = Replies % StrayEvery == 0 || Replies % GarbleEvery == 0;
        LastHeard.push_back({record.Command, faulty});
        if (LastHeard.size() > 3) {
            LastHeard.pop_front();
        }
        if (std::find(Typed.begin(), Typed.end(), record.Command) != Typed.end() &&
            !Sends.empty()) {
            CheckSend(Sends.front(), faulty);
            Sends.pop_front();
        }
    }
}

// A typed command's reply is the first line after it, whatever it is (a raw terminal); it must
// be the scanner's answer to it unless a fault came ahead of that answer.
void TSoak::CheckSend(const TSent& sent, bool faulty)
{
    ++Counts.Sends;
    if (faulty) {
        ++Counts.SendsAfterFault;
        return;
    }
    ++Counts.SendsChecked;
    if (!sent.Reply) {
        ++Counts.UnansweredSends;
    } else if (!sent.Reply->startsWith(TypedReplyPrefix(sent.Command))) {
        ++Counts.WrongSends;
        Note(QStringLiteral("command line"),
             QStringLiteral("command line \"%1\" got \"%2\"")
                 .arg(ScannerText(sent.Command), ScannerText(sent.Reply->left(40))));
    }
}

// The tick's three exchanges are the last three commands heard: "SG", "SQ", "LCD". A value is
// checked when no fault came ahead of its own reply; a stray line ahead of the "LCD" reply takes
// the place of one display line and the second text line goes missing.
void TSoak::CheckPoll()
{
    if (LastHeard.size() < 3 || LastHeard[0].Command != "SG" || LastHeard[1].Command != "SQ" ||
        LastHeard[2].Command != "LCD") {
        return;
    }
    ++Counts.Polls;
    ++PollsSeen;
    const bool levelFault = LastHeard[0].Faulty;
    const bool squelchFault = LastHeard[1].Faulty;
    const bool lcdFault = LastHeard[2].Faulty;
    if (levelFault || squelchFault || lcdFault) {
        ++Counts.PollsAfterFault;
    } else {
        ++Counts.PollsChecked;
    }
    const QString line1 = ScannerText(Line1);
    const QString line2 = ScannerText(Line2);
    const QString shown2 = Form.LCDText2->text();
    const bool right = (levelFault || Form.SignalGauge->value() == Level) &&
                       (squelchFault || Form.SquelchLabel->isHidden()) &&
                       Form.LCDText1->text() == line1 &&
                       (shown2 == line2 || (lcdFault && shown2.isEmpty()));
    if (!right) {
        ++Counts.WrongPolls;
        Note(QStringLiteral("LCD poll"),
             QStringLiteral("LCD poll showed level %1, %2, \"%3\", \"%4\"")
                 .arg(Form.SignalGauge->value())
                 .arg(Form.SquelchLabel->isHidden() ? QStringLiteral("open")
                                                    : QStringLiteral("squelched"),
                      Form.LCDText1->text(), shown2));
    }
}

void TSoak::Note(const QString& kind, const QString& example)
{
    QStringList& examples = Counts.Examples[kind];
    if (examples.size() < 2) {
        examples << example;
    }
}

// One round: a bank reading is queued while the LCD page polls; inside its waits the user picks
// a bank tab, goes to the command line and sends two commands, and comes back to the LCD page,
// where the round ends after its polls.
void TSoak::Round(int round)
{
    const int bank = round % BankCount;
    const bool late = IsLateRound(round);
    if (late) {
        Sim.SetHeldReply(LateCommand, LateBy);
    }
    SentCount = 0;
    const int pollsBefore = PollsSeen;
    QTimer::singleShot(0, &Form, [this, bank] { QueueBankReading(bank); });
    QTimer::singleShot(milliseconds(1), &Form, [this, round] {
        Show(Form.TabSheet3);
        Form.BankPageControl->setCurrentIndex((round * 3) % BankCount);
        ++Counts.Switches;
    });
    QTimer::singleShot(milliseconds(2), &Form, [this, round] {
        Show(Form.TabSheet5);
        for (int i = 0; i < 2; ++i) {
            Form.DebugFrame->CMDEdit->setText(
                QString::fromLatin1(Typed[std::size_t(round * 2 + i) % Typed.size()]));
            Form.DebugFrame->SendButtonClick();
        }
    });
    QTimer::singleShot(milliseconds(3), &Form, [this] { Show(Form.TabSheet2); });
    const bool done = RunUntil(
        [&] { return ReadingDone && SentCount >= 2 && PollsSeen >= pollsBefore + PollsPerRound; },
        RoundLimit);
    if (!done) {
        ++Counts.Errors;
    }
    if (late) {
        Sim.SetHeldReply(QByteArray(), milliseconds(0));
    }
}

void TSoak::Run(QTextStream& out)
{
    QElapsedTimer clock;
    clock.start();
    Connect();
    WarmUp();
    std::vector<double> resident;
    std::vector<double> heap;
    resident.reserve(Rounds);
    heap.reserve(Rounds);
    for (int round = 0; round < SettlingRounds + Rounds; ++round) {
        Round(round);
        if (round >= SettlingRounds) {
            resident.push_back(ResidentMb());
            heap.push_back(HeapMb());
        }
    }
    Show(Form.TabSheet1);
    Account();
    CheckPages();
    const double seconds = clock.nsecsElapsed() / 1e9;

    out << QStringLiteral("soak: %1 rounds in %2 s against the simulated scanner at full speed "
                          "(baud 0, no latency), the LCD timer at %3 ms: %4 LCD polls, %5 bank "
                          "readings (the link's cache of that bank cleared first) after the ten "
                          "bank pages' first readings, %6 command-line sends, %7 page and tab "
                          "switches; a stray line ahead of every %8th reply, %9 garbled bytes "
                          "ahead of every %10th, a reply %11 ms late on %12 bank readings\n")
               .arg(SettlingRounds + Rounds)
               .arg(seconds, 0, 'f', 0)
               .arg(PollPeriod.count())
               .arg(Counts.Polls)
               .arg(Counts.Readings)
               .arg(Counts.Sends)
               .arg(Counts.Switches)
               .arg(StrayEvery)
               .arg(GarbleBytes)
               .arg(GarbleEvery)
               .arg(LateBy.count())
               .arg(LateRounds());
    const QList<double> residentQuarters = QuarterMeans(resident);
    const QList<double> heapQuarters = QuarterMeans(heap);
    out << QStringLiteral("soak memory, sampled after each of the last %1 rounds: VmRSS by "
                          "quarter %2 MB: growth %3 MB from the first quarter to the last; heap "
                          "in use by quarter %4 MB: growth %5 MB (target: none beyond noise)\n")
               .arg(Rounds)
               .arg(Figures(residentQuarters))
               .arg(residentQuarters.last() - residentQuarters.first(), 0, 'f', 1)
               .arg(Figures(heapQuarters))
               .arg(heapQuarters.last() - heapQuarters.first(), 0, 'f', 1);
    out << QStringLiteral("soak replies that reached the wrong exchange: %1 of %2 LCD polls (%3 "
                          "had a stray or garbled line ahead of one of their own replies and are "
                          "checked for all that line cannot explain), %4 of %5 command-line sends "
                          "(which take whatever line comes, as a raw terminal does; %6 with a "
                          "fault ahead, %7 unanswered); the link's own reads dropped %8 stray, "
                          "garbled or late lines (target 0)\n")
               .arg(Counts.WrongPolls)
               .arg(Counts.Polls)
               .arg(Counts.PollsAfterFault)
               .arg(Counts.WrongSends)
               .arg(Counts.Sends)
               .arg(Counts.SendsAfterFault)
               .arg(Counts.UnansweredSends)
               .arg(Link->DroppedLines());
    out << QStringLiteral("soak rows that show another channel's values: %1 of %2 channels read "
                          "in %3 bank readings, %4 wrong bank names, %5 wrong priority channels, "
                          "%6 of %7 rows on the ten bank pages (target 0); channels counted as "
                          "read with their text missing: %8 in the readings, %9 on the pages; "
                          "channels left unread: %10 (%11 readings stopped by a reply that did "
                          "not come in time); rounds failed or timed out: %12\n")
               .arg(Counts.WrongChannels)
               .arg(Counts.ChannelsRead)
               .arg(Counts.Readings)
               .arg(Counts.WrongNames)
               .arg(Counts.WrongPriorities)
               .arg(Counts.WrongPageRows)
               .arg(Counts.PageRows)
               .arg(Counts.TextsMissing)
               .arg(Counts.PageTextsMissing)
               .arg(Counts.ChannelsUnread)
               .arg(Counts.SilentReadings)
               .arg(Counts.Errors);
    for (auto kind = Counts.Examples.cbegin(); kind != Counts.Examples.cend(); ++kind) {
        for (const QString& example : kind.value()) {
            out << QStringLiteral("  for example: %1\n").arg(example);
        }
    }
    out.flush();
}

} // namespace

void RunSoakBenchmarks(QTextStream& out)
{
    TSoak soak;
    soak.Run(out);
}
