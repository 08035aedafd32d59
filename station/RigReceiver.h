#pragma once

// The BC780XLT as Hamlib's clients see it: its receive ranges and modes, the state block that
// tells a client what it can ask, and its readings written as Hamlib's values.

#include "scanner/BC780XLTData.h"
#include "station/ScannerPoll.h"

#include <QByteArray>

#include <optional>

// Whether the scanner receives this frequency (25-512, 806-956 and 1240-1300 MHz).
bool InReceiveRange(double hz);

// "\dump_state" in Hamlib 4's protocol 1: ranges, modes, filters, the levels it can read, no
// transmitter, no VFO choice, no settings; it ends with "done".
QByteArray DumpState(const QByteArray& version);

struct TRigMode {
    QByteArray Name;
    int Passband = 0;
};
// The mode that the display's indicators show.
std::optional<TRigMode> ModeOf(const TLCD& lcd);

// The signal level 0..255 as dB relative to S9: -54 at 0, +60 at 255.
int StrengthOf(int level);

// The frequency in Hz: the "SG" reply's, else the display's.
std::optional<qint64> FrequencyOf(const TPollReading& reading);

// The memory channel that the display shows, 1..500.
std::optional<int> ChannelOf(const TLCD& lcd);

// Scanner text as a client gets it: no control bytes, nothing beyond ASCII.
QByteArray ClientText(const QByteArray& scannerText);

// "\get_info": the model and the three version figures.
QByteArray InfoText(const TScannerModel& model);

// "\get_rig_info": one line for the receiver, then the rig, and a CRC-32 of the lines before it.
QByteArray RigInfoBlock(qint64 hz, const TRigMode& mode, const TScannerModel& model,
                        const QByteArray& version);
