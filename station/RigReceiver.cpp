// The BC780XLT as Hamlib's clients see it.

#include "station/RigReceiver.h"

#include "scanner/BC780XLTReplies.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <zlib.h>

namespace {

// Both ends are in hertz and belong to the range.
struct TRange {
    double Low;
    double High;
};

// InReceiveRange and DumpState share this table, so the ranges announced to clients are the ones
// that the check accepts.
constexpr TRange ReceiveRanges[] = {
    {25e6, 512e6},
    {806e6, 956e6},
    {1240e6, 1300e6},
};

// Hamlib's bits: the modes AM, FM and WFM, VFO A, and the levels RAWSTR and STRENGTH.
constexpr const char* ScannerModes = "0x61";
constexpr const char* ScannerVfo = "0x1";
constexpr const char* ReadableLevels = "0x44000000";

// DumpState tells these three apart by address, so they must stay single objects there and not be
// copied.
const TRigMode Am{"AM", 8000};
const TRigMode Fm{"FM", 15000};
const TRigMode Wfm{"WFM", 230000};

// Numbers as Hamlib writes them, whatever the user's regional settings.
QByteArray Decimal(double value)
{
    return QByteArray::number(value, 'f', 6);
}

QByteArray Figure(long double value)
{
    return QByteArray::number(static_cast<double>(value), 'f', 2);
}

} // namespace

// 512 MHz exactly passes; 600 MHz, between two ranges, does not.
bool InReceiveRange(double hz)
{
    return std::any_of(std::begin(ReceiveRanges), std::end(ReceiveRanges),
                       [hz](const TRange& range) { return hz >= range.Low && hz <= range.High; });
}

// The client reads the first part by position, so no line there may be moved or left out, not even
// an empty one. The "name=value" lines after it run up to "done".
QByteArray DumpState(const QByteArray& version)
{
    QByteArray state;
    const auto line = [&state](const QByteArray& text) { state += text + '\n'; };
    line("1"); // protocol version
    line("2"); // the model of the client's side: NET rigctl
    line("0"); // ITU region
    for (const TRange& range : ReceiveRanges) {
        // The first range becomes "25000000.000000 512000000.000000 0x61 -1 -1 0x1 0x0".
        line(Decimal(range.Low) + ' ' + Decimal(range.High) + ' ' + ScannerModes + " -1 -1 " +
             ScannerVfo + " 0x0");
    }
    // A row of zeros ends a list. The second one ends the transmit ranges before any is given.
    line("0 0 0 0 0 0 0");
    // It does not transmit.
    line("0 0 0 0 0 0 0");
    for (const char* step : {"5000", "6250", "12500", "25000", "50000", "100000"}) {
        line(QByteArray(ScannerModes) + ' ' + step);
    }
    line("0 0");
    for (const TRigMode* mode : {&Am, &Fm, &Wfm}) {
        // The three bits add up to ScannerModes: 0x1 + 0x20 + 0x40 = 0x61. A mode added to one
        // must be added to the other.
        const char* bit = mode == &Am ? "0x1" : mode == &Fm ? "0x20" : "0x40";
        line(QByteArray(bit) + ' ' + QByteArray::number(mode->Passband));
    }
    line("0 0");
    line("0");            // max RIT
    line("0");            // max XIT
    line("0");            // max IF shift
    line("0");            // announces
    line("");             // preamplifiers
    line("");             // attenuators
    line("0x0");          // functions it reads
    line("0x0");          // functions it sets
    line(ReadableLevels); // levels it reads
    line("0x0");          // levels it sets
    line("0x0");          // parameters it reads
    line("0x0");          // parameters it sets
    // No VFO to choose, so that clients do not ask for one.
    line("vfo_ops=0x0");
    line("ptt_type=0x0");
    line("targetable_vfo=0x0");
    line("has_set_vfo=0");
    line("has_get_vfo=0");
    line("has_set_freq=1");
    line("has_get_freq=1");
    line("has_set_conf=0");
    line("has_get_conf=0");
    line("has_power2mW=0");
    line("has_mW2power=0");
    line("timeout=0");
    line("rig_model=2");
    line("rigctld_version=Quillfern " + version);
    line("done");
    return state;
}

// If the display shows more than one mode, the first test that holds wins, WFM before FM before
// AM; with none shown there is no mode.
std::optional<TRigMode> ModeOf(const TLCD& lcd)
{
    if (lcd.WFM) {
        return Wfm;
    }
    if (lcd.FM) {
        return Fm;
    }
    if (lcd.AM) {
        return Am;
    }
    return std::nullopt;
}

// Maps 0 to 255 linearly onto -54 to 60, Hamlib's decibels relative to S9. Level 98 gives 43.8,
// rounded to 44, and so -10; levels outside the range count as its nearest end.
int StrengthOf(int level)
{
    const int clamped = std::clamp(level, 0, 255);
    return int(std::lround(clamped * 114.0 / 255.0)) - 54;
}

std::optional<qint64> FrequencyOf(const TPollReading& reading)
{
    // The signal reading counts in hundreds of hertz: 1625500 is 162550000 Hz. It is preferred to
    // the display text, which is parsed only when it is absent.
    if (reading.Signal.Frequency) {
        return qint64(*reading.Signal.Frequency) * 100;
    }
    // The display writes MHz with four decimals: " 118.3500".
    bool ok = false;
    const double mhz =
        QLocale::c().toDouble(QString::fromLatin1(TrimControls(reading.Lcd.FRQ)), &ok);
    if (!ok || mhz <= 0) {
        return std::nullopt;
    }
    // Rounding comes before the last factor, so the result is a whole multiple of 100 Hz: 118.35
    // becomes 1183500, then 118350000.
    return std::llround(mhz * 1e4) * 100;
}

std::optional<int> ChannelOf(const TLCD& lcd)
{
    const QByteArray number = TrimControls(lcd.CHN);
    // toInt gives 0 for text that is no number, so without this test such text would pass for
    // channel 0.
    if (!IsChannelNumberText(number)) {
        return std::nullopt;
    }
    return number.toInt();
}

// Dropping control characters also drops line feeds, so scanner text cannot split a line of the
// reply.
QByteArray ClientText(const QByteArray& scannerText)
{
    QByteArray text;
    for (const char c : scannerText) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        }
    }
    return text;
}

QByteArray InfoText(const TScannerModel& model)
{
    return ClientText(model.ModelName) + ' ' + Figure(model.SystemVersion1) + ", " +
           Figure(model.SystemVersion2) + " (" + Figure(model.FirmwareVersion) + ')';
}

QByteArray RigInfoBlock(qint64 hz, const TRigMode& mode, const TScannerModel& model,
                        const QByteArray& version)
{
    const QByteArray lines = "VFO=Main Freq=" + QByteArray::number(hz) + " Mode=" + mode.Name +
                             " Width=" + QByteArray::number(mode.Passband) +
                             " RX=1 TX=0\n"
                             "Split=0 SatMode=0\n"
                             "Rig=" +
                             ClientText(model.ModelName) +
                             "\n"
                             "App=Quillfern\n"
                             "Version=" +
                             version + '\n';
    // The checksum covers everything above its own line, the last line feed included, so it must
    // be taken after the text is complete.
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(lines.constData()), uInt(lines.size()));
    // The cast keeps 32 bits where uLong is wider, and the padding keeps eight digits: 1a2b is
    // written 00001a2b.
    return lines + "CRC=0x" + QByteArray::number(quint32(crc), 16).rightJustified(8, '0') + '\n';
}
