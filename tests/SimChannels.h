#pragma once

// A simulated memory channel in one expression, with the fields named:
//   Channel(1183500).Text("Tower").Tone(12).LockOut().Beep()
//   ChannelLike(tower).Tone(143)
// Includes only the simulator's header, so that the simulator's tests stay apart from the
// scanner library.

#include "sim/SimScanner.h"

class SimChannelBuilder {
public:
    explicit SimChannelBuilder(const sim::SimChannel& start) : Built(start) {}

    SimChannelBuilder& Frequency(quint32 steps)
    {
        Built.Frequency = steps;
        return *this;
    }
    SimChannelBuilder& Text(const QByteArray& text)
    {
        Built.Text = text;
        return *this;
    }
    SimChannelBuilder& Tone(quint8 tone)
    {
        Built.Tone = tone;
        return *this;
    }
    SimChannelBuilder& Trunk(bool on = true) { return Set(Built.Trunk, on); }
    SimChannelBuilder& Flag20(bool on = true) { return Set(Built.Flag20, on); }
    SimChannelBuilder& LockOut(bool on = true) { return Set(Built.LockOut, on); }
    SimChannelBuilder& Att(bool on = true) { return Set(Built.Att, on); }
    SimChannelBuilder& Rec(bool on = true) { return Set(Built.Rec, on); }
    SimChannelBuilder& Beep(bool on = true) { return Set(Built.Beep, on); }

    operator sim::SimChannel() const { return Built; }

private:
    SimChannelBuilder& Set(bool& flag, bool on)
    {
        flag = on;
        return *this;
    }

    sim::SimChannel Built;
};

// A channel on this frequency (in steps of 100 Hz) with no text, tone "off" and every flag off.
inline SimChannelBuilder Channel(quint32 frequency)
{
    return SimChannelBuilder(sim::SimChannel{}).Frequency(frequency);
}

// A copy of a channel, to change some of its fields.
inline SimChannelBuilder ChannelLike(const sim::SimChannel& channel)
{
    return SimChannelBuilder(channel);
}
