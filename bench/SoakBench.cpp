// Soak: thousands of LCD polls, bank readings, command-line sends and scan-set changes against a
// fast simulated scanner, started from the pages of the real main window and interleaved through
// the link's queue, with stray lines, garbled bytes and late replies injected, and lines of other
// commands' replies ahead of the replies of the poll's commands and of "SB ". Each round's LCD
// polls carry a scripted transmission. It prints how resident memory grew from the first to the
// last quarter of the run, how many replies reached the wrong exchange or rows showed another
// channel's values, how many transmissions the activity log split, and how many readings held
// another command's reply, all checked against the simulator's content and state.

#include "bench/Measure.h"

#include "scanner/BC780XLTCommands.h"
#include "scanner/BC780XLTUnit.h"
#include "scanner/ComPort.h"
#include "scanner/ScannerText.h"
#include "sim/SimScanner.h"
#include "station/ActivityLog.h"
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
// Each round's polls on the LCD page, after its bank reading and sends: one with the squelch
// closed, a transmission of this many with the squelch open the whole time, one after it closed.
constexpr int TransmissionPolls = 4;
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

// Between transmissions the squelch is closed and the display shows these.
constexpr int IdleLevel = 12;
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

// Lines of other commands' replies, each ahead of every reply to one of the poll's commands in the
// rounds that arm it; never of that command's own form, so each is stray to the reply it precedes.
// A link that took it would read another value, or end the display's reading one line short.
struct TStrayAhead {
    QByteArray Command;
    std::array<QByteArray, 3> Lines;
};
const std::array<TStrayAhead, 3> PollStrays{{
    {"SG", {"+", "-", "OK"}},
    {"SQ", {"S250 F01234500", "OK", "SB ABCDEFGHIJ"}},
    {"LCD", {"+", "S250 F01234500", "OK"}},
}};
// Ahead of the reply to a scan-set change: neither an acceptance nor a refusal.
const std::array<QByteArray, 3> ScanSetStrays{"SB ABCDEFGHIJ", "-", "S250 F01234500"};

// The rounds cycle through every combination of poll commands with a stray line ahead, and through
// the changes of "Bank Active": taken or refused ("NG"), each with and without a stray line.
bool StrayAheadOfPoll(int round, std::size_t command)
{
    return ((round >> command) & 1) != 0;
}

QByteArray StrayLine(int round, const std::array<QByteArray, 3>& lines)
{
    return lines[std::size_t(round / 8) % lines.size()];
}

bool ScanSetRefused(int round)
{
    return round % 4 >= 2;
}

bool StrayAheadOfScanSet(int round)
{
    return round % 2 == 0;
}

// A transmission's level and display lines, its round's own, so that a value of another round's
// or of the squelched time between them shows.
int TransmissionLevel(int round)
{
    return 40 + (round * 37) % 200;
}

QByteArray TransmissionLine(int round, int line)
{
    return "Call " + QByteArray::number(round).rightJustified(4, '0') + " line " +
           QByteArray::number(line);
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
    // Polls that showed a value other than the one the simulator held, by value; WrongPolls
    // counts the polls.
    int CrossedLevels = 0;
    int CrossedSquelches = 0;
    int CrossedDisplays = 0;
    std::array<int, 3> PollStrayRounds{};
    int Transmissions = 0;
    int TransmissionsAfterGarble = 0;
    int HitsSplit = 0;
    int HitsCrossed = 0;
    int TransmissionsMissed = 0;
    int ScanSetChanges = 0;
    int ScanSetsRefused = 0;
    int ScanSetsAfterStray = 0;
    int ScanSetsAfterGarble = 0;
    int ScanSetsCrossed = 0;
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
        // A stray line or garbled bytes came ahead of its reply.
        bool Faulty = false;
        // Garbled bytes did: they run into the reply's line and make it unreadable.
        bool Garbled = false;
    };
    // What the simulator answers the poll with; changed only between two ticks.
    struct THeld {
        int Level = IdleLevel;
        bool Squelched = true;
        QByteArray Line1;
        QByteArray Line2;
    };
    enum class TPhase { Off, Before, On, After, Done };
    // The round's change of "Bank Active": the whole set goes out with one bank's flag changed.
    struct TScanSetChange {
        bool Active = false;
        int Bank = 0;
        QByteArray Command;
        QByteArray Before;
        QByteArray After;
        bool Refused = false;
        bool Garbled = false;
        bool Checked = false;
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
    bool Account();
    bool CheckPoll();
    void Hold(const THeld& held);
    void Transmit();
    void CheckHits();
    void ArmStrays(int round);
    void PrepareScanSetChange(int round);
    void CheckScanSetChange();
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
    bool ReadingDone = false;
    THeld Held{IdleLevel, true, Line1, Line2};
    std::array<bool, 3> PollStrayArmed{};
    int CurrentRound = 0;
    TPhase Phase = TPhase::Off;
    int TransmissionPollsSeen = 0;
    int GarbledSquelches = 0;
    int HitsBefore = 0;
    TScanSetChange ScanSet;
    int SentCount = 0;
};

TSoak::TSoak() : Content(std::size_t(ChannelCount))
{
    Sim.SetLive(false);
    Sim.SetBaudRate(0);
    Sim.SetLatency(milliseconds(0));
    Hold(Held);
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
    if (Account() && CheckPoll()) {
        Transmit();
    }
}

// Takes the simulator's record: the Nth reply since the faults were armed is the Nth command
// heard, so which replies had a stray line or garbled bytes ahead of them is known. Whether any
// command was heard since the last call.
bool TSoak::Account()
{
    const QList<sim::SimRecord> heard = Sim.Received();
    Sim.ClearReceived();
    for (const sim::SimRecord& record : heard) {
        ++Replies;
        const bool garbled = Replies % GarbleEvery == 0;
        bool faulty = garbled || Replies % StrayEvery == 0;
        for (std::size_t command = 0; command < PollStrays.size(); ++command) {
            faulty = faulty ||
                     (PollStrayArmed[command] && record.Command == PollStrays[command].Command);
        }
        LastHeard.push_back({record.Command, faulty, garbled});
        if (LastHeard.size() > 3) {
            LastHeard.pop_front();
        }
        if (ScanSet.Active && record.Command == ScanSet.Command) {
            ScanSet.Garbled = garbled;
        }
        if (std::find(Typed.begin(), Typed.end(), record.Command) != Typed.end() &&
            !Sends.empty()) {
            CheckSend(Sends.front(), faulty);
            Sends.pop_front();
        }
    }
    return !heard.isEmpty();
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

// The tick's three exchanges are the last three commands heard: "SG", "SQ", "LCD". Each value
// shown must be the one the simulator held: a stray line ahead of its reply explains nothing, and
// garbled bytes ahead of it only the result for no reply (0, squelched, an empty line). Whether
// the commands heard were a whole tick.
bool TSoak::CheckPoll()
{
    if (LastHeard.size() < 3 || LastHeard[0].Command != "SG" || LastHeard[1].Command != "SQ" ||
        LastHeard[2].Command != "LCD") {
        return false;
    }
    ++Counts.Polls;
    if (LastHeard[0].Faulty || LastHeard[1].Faulty || LastHeard[2].Faulty) {
        ++Counts.PollsAfterFault;
    } else {
        ++Counts.PollsChecked;
    }
    const int level = Form.SignalGauge->value();
    const bool squelched = !Form.SquelchLabel->isHidden();
    const bool levelRight = level == Held.Level || (LastHeard[0].Garbled && level == 0);
    const bool squelchRight = squelched == Held.Squelched || (LastHeard[1].Garbled && squelched);
    const auto lineRight = [this](const QLabel* shown, const QByteArray& held) {
        return shown->text() == ScannerText(held) ||
               (LastHeard[2].Garbled && shown->text().isEmpty());
    };
    const bool displayRight =
        lineRight(Form.LCDText1, Held.Line1) && lineRight(Form.LCDText2, Held.Line2);
    Counts.CrossedLevels += levelRight ? 0 : 1;
    Counts.CrossedSquelches += squelchRight ? 0 : 1;
    Counts.CrossedDisplays += displayRight ? 0 : 1;
    if (!levelRight || !squelchRight || !displayRight) {
        ++Counts.WrongPolls;
        Note(QStringLiteral("LCD poll"),
             QStringLiteral("LCD poll showed level %1, %2, \"%3\", \"%4\" while the scanner held "
                            "%5, %6, \"%7\", \"%8\"")
                 .arg(level)
                 .arg(squelched ? QStringLiteral("squelched") : QStringLiteral("open"),
                      Form.LCDText1->text(), Form.LCDText2->text())
                 .arg(Held.Level)
                 .arg(Held.Squelched ? QStringLiteral("squelched") : QStringLiteral("open"),
                      ScannerText(Held.Line1), ScannerText(Held.Line2)));
    }
    return true;
}

void TSoak::Hold(const THeld& held)
{
    Held = held;
    Sim.SetSignal(held.Level);
    Sim.SetSquelched(held.Squelched);
    Sim.SetLcdLines(held.Line1, held.Line2);
}

// The round's transmission, one step per whole tick on the LCD page: the squelch closed, then open
// with the round's level and lines for TransmissionPolls ticks, then closed again. The simulator
// changes only here, between two ticks, so every tick reads one state of it.
void TSoak::Transmit()
{
    switch (Phase) {
    case TPhase::Off:
    case TPhase::Done:
        return;
    case TPhase::Before:
        HitsBefore = Form.ActivityLog->HitCount();
        TransmissionPollsSeen = 0;
        GarbledSquelches = 0;
        Hold({TransmissionLevel(CurrentRound), false, TransmissionLine(CurrentRound, 1),
              TransmissionLine(CurrentRound, 2)});
        Phase = TPhase::On;
        return;
    case TPhase::On:
        GarbledSquelches += LastHeard[1].Garbled ? 1 : 0;
        if (++TransmissionPollsSeen == TransmissionPolls) {
            Hold({IdleLevel, true, Line1, Line2});
            Phase = TPhase::After;
        }
        return;
    case TPhase::After:
        CheckHits();
        Phase = TPhase::Done;
        return;
    }
}

// The tick after the squelch closed has ended the transmission's hit: it is one hit, with the
// display lines that the scanner showed. An unreadable "SQ" reply reads as squelched and may end
// a hit early: each allows one hit more.
void TSoak::CheckHits()
{
    ++Counts.Transmissions;
    Counts.TransmissionsAfterGarble += GarbledSquelches > 0 ? 1 : 0;
    const TActivityLog& log = *Form.ActivityLog;
    const int hits = log.HitCount() - HitsBefore;
    const QString round = QString::number(CurrentRound);
    if (hits == 0 || log.GoingOn(0)) {
        ++Counts.TransmissionsMissed;
        Note(QStringLiteral("transmission missed"),
             QStringLiteral("transmission of round %1: %2 hits, the newest %3")
                 .arg(round)
                 .arg(hits)
                 .arg(log.GoingOn(0) ? QStringLiteral("going on") : QStringLiteral("ended")));
        return;
    }
    const std::array<QByteArray, 2> shown{TransmissionLine(CurrentRound, 1),
                                          TransmissionLine(CurrentRound, 2)};
    bool emptyLine = false;
    bool otherLine = false;
    for (int row = 0; row < hits; ++row) {
        const TActivityHit& hit = log.Hit(row);
        for (std::size_t line = 0; line < shown.size(); ++line) {
            const QByteArray text = TrimmedEnd(log.Text(hit.Lines[line]));
            emptyLine = emptyLine || text.isEmpty();
            otherLine = otherLine || (!text.isEmpty() && text != shown[line]);
        }
    }
    if (hits > 1 + GarbledSquelches || emptyLine) {
        ++Counts.HitsSplit;
        Note(QStringLiteral("hit split"),
             QStringLiteral("transmission of round %1 of %2 ticks: %3 hits%4")
                 .arg(round)
                 .arg(TransmissionPolls)
                 .arg(hits)
                 .arg(emptyLine ? QStringLiteral(", a display line empty") : QString()));
    }
    if (otherLine) {
        ++Counts.HitsCrossed;
        Note(QStringLiteral("hit crossed"),
             QStringLiteral("transmission of round %1: a hit with a display line of another")
                 .arg(round));
    }
}

// Every reply to the poll's commands armed for this round gets its stray line ahead.
void TSoak::ArmStrays(int round)
{
    for (std::size_t command = 0; command < PollStrays.size(); ++command) {
        const bool armed = StrayAheadOfPoll(round, command);
        PollStrayArmed[command] = armed;
        Counts.PollStrayRounds[command] += armed ? 1 : 0;
        Sim.SetStrayBefore(PollStrays[command].Command,
                           armed ? StrayLine(round, PollStrays[command].Lines) : QByteArray());
    }
}

// The round's bank tab gets its "Bank Active" clicked: the set that the link holds now, with that
// bank's flag changed, is the command that goes out. A change that would leave no bank scanned is
// not made.
void TSoak::PrepareScanSetChange(int round)
{
    ScanSet = TScanSetChange();
    ScanSet.Bank = (round * 3) % BankCount;
    TScanBankFlags flags = Link->ScanBanks();
    ScanSet.Before = ScanBankLetters(flags);
    flags[std::size_t(ScanSet.Bank)] = !flags[std::size_t(ScanSet.Bank)];
    ScanSet.After = ScanBankLetters(flags);
    ScanSet.Active = Link->ScanBanksKnown() && !ScanSet.After.isEmpty();
    if (!ScanSet.Active) {
        return;
    }
    ScanSet.Command = ScanBanksCommand(flags);
    ScanSet.Refused = ScanSetRefused(round);
    if (ScanSet.Refused) {
        Sim.SetReply(ScanSet.Command, "NG\r");
    }
    const bool stray = StrayAheadOfScanSet(round);
    Sim.SetStrayBefore(ScanSet.Command, stray ? StrayLine(round, ScanSetStrays) : QByteArray());
    Counts.ScanSetsRefused += ScanSet.Refused ? 1 : 0;
    Counts.ScanSetsAfterStray += stray ? 1 : 0;
}

// Queued behind the change: the link stores the set that the scanner holds, the page's box shows
// it, and a refusal is said in one box (which is closed here). Garbled bytes ahead of the reply
// make it no answer: the scanner took a set that the link, rightly, does not store.
void TSoak::CheckScanSetChange()
{
    Account();
    ScanSet.Checked = true;
    ++Counts.ScanSetChanges;
    Counts.ScanSetsAfterGarble += ScanSet.Garbled ? 1 : 0;
    const bool notTaken = ScanSet.Refused || ScanSet.Garbled;
    const QByteArray stored = ScanBankLetters(Link->ScanBanks());
    const QByteArray held = Sim.ScanBanks();
    const bool shown = Form.BankFrames[ScanSet.Bank]->ActiveCheck->isChecked() ==
                       Link->ScanBanks()[std::size_t(ScanSet.Bank)];
    int boxes = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QStringLiteral("ErrorBox") && window->isVisible()) {
            ++boxes;
            window->close();
        }
    }
    const bool right = stored == (notTaken ? ScanSet.Before : ScanSet.After) &&
                       (ScanSet.Garbled || stored == held) && shown && boxes == (notTaken ? 1 : 0);
    if (!right) {
        ++Counts.ScanSetsCrossed;
        Note(QStringLiteral("scan set"),
             QStringLiteral("\"%1\" %2: the link stored \"%3\", the scanner holds \"%4\", the box "
                            "%5, error boxes shown: %6")
                 .arg(ScannerText(ScanSet.Command),
                      ScanSet.Refused ? QStringLiteral("refused") : QStringLiteral("taken"),
                      ScannerText(stored), ScannerText(held),
                      shown ? QStringLiteral("shows it") : QStringLiteral("shows another"))
                 .arg(boxes));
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
// a bank tab and clicks its "Bank Active", goes to the command line and sends two commands, and
// comes back to the LCD page, where the round ends after its transmission. Faults for the round
// are armed and disarmed here, where no exchange runs.
void TSoak::Round(int round)
{
    const int bank = round % BankCount;
    const bool late = IsLateRound(round);
    if (late) {
        Sim.SetHeldReply(LateCommand, LateBy);
    }
    CurrentRound = round;
    Phase = TPhase::Off;
    ArmStrays(round);
    PrepareScanSetChange(round);
    SentCount = 0;
    QTimer::singleShot(0, &Form, [this, bank] { QueueBankReading(bank); });
    QTimer::singleShot(milliseconds(1), &Form, [this] {
        Show(Form.TabSheet3);
        Form.BankPageControl->setCurrentIndex(ScanSet.Bank);
        ++Counts.Switches;
        if (ScanSet.Active) {
            Form.BankFrames[ScanSet.Bank]->ActiveCheck->click();
            Link->RunWhenIdle([this] { CheckScanSetChange(); });
        }
    });
    QTimer::singleShot(milliseconds(2), &Form, [this, round] {
        Show(Form.TabSheet5);
        for (int i = 0; i < 2; ++i) {
            Form.DebugFrame->CMDEdit->setText(
                QString::fromLatin1(Typed[std::size_t(round * 2 + i) % Typed.size()]));
            Form.DebugFrame->SendButtonClick();
        }
    });
    QTimer::singleShot(milliseconds(3), &Form, [this] {
        Show(Form.TabSheet2);
        Phase = TPhase::Before;
    });
    const bool done = RunUntil(
        [&] {
            return ReadingDone && SentCount >= 2 && Phase == TPhase::Done &&
                   (!ScanSet.Active || ScanSet.Checked);
        },
        RoundLimit);
    if (!done) {
        ++Counts.Errors;
        Hold({IdleLevel, true, Line1, Line2});
    }
    Account();
    if (late) {
        Sim.SetHeldReply(QByteArray(), milliseconds(0));
    }
    if (ScanSet.Active) {
        Sim.SetStrayBefore(ScanSet.Command, QByteArray());
        Sim.ClearReplies();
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
                          "had a stray line or garbled bytes ahead of one of their own replies; a "
                          "stray line explains nothing, garbled bytes only the result for no "
                          "reply), %4 of %5 command-line sends "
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
    out << QStringLiteral("soak stray lines of other commands' replies ahead of every reply to "
                          "\"SG\" in %1 rounds, to \"SQ\" in %2, to \"LCD\" in %3; %4 changes "
                          "of \"Bank Active\" (\"SB \" and the set), %5 of them refused with "
                          "\"NG\", %6 with a stray line ahead of the reply, %7 with garbled "
                          "bytes ahead of it\n")
               .arg(Counts.PollStrayRounds[0])
               .arg(Counts.PollStrayRounds[1])
               .arg(Counts.PollStrayRounds[2])
               .arg(Counts.ScanSetChanges)
               .arg(Counts.ScanSetsRefused)
               .arg(Counts.ScanSetsAfterStray)
               .arg(Counts.ScanSetsAfterGarble);
    out << QStringLiteral("soak hits split: %1 of %2 transmissions of %3 polls with the squelch "
                          "open the whole time became more than one hit, or a hit with an empty "
                          "display line (%4 had garbled bytes ahead of an \"SQ\" reply, which "
                          "reads as squelched: one more hit allowed for each); transmissions with "
                          "no hit or one that did not end: %5 (target 0 of each)\n")
               .arg(Counts.HitsSplit)
               .arg(Counts.Transmissions)
               .arg(TransmissionPolls)
               .arg(Counts.TransmissionsAfterGarble)
               .arg(Counts.TransmissionsMissed);
    out << QStringLiteral("soak readings crossed: %1 of %2 LCD polls showed a value that the "
                          "scanner did not hold (%3 levels, %4 squelch states, %5 displays), %6 "
                          "hits with a display line that it did not show, %7 of %8 \"SB \" results "
                          "stored or showed a set other than the scanner's or told of it wrongly "
                          "(target 0)\n")
               .arg(Counts.WrongPolls)
               .arg(Counts.Polls)
               .arg(Counts.CrossedLevels)
               .arg(Counts.CrossedSquelches)
               .arg(Counts.CrossedDisplays)
               .arg(Counts.HitsCrossed)
               .arg(Counts.ScanSetsCrossed)
               .arg(Counts.ScanSetChanges);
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
