#pragma once

// When a poll happened, on the two clocks it needs: the wall clock for the times shown to the user
// ("Began", "paused since"), and the monotonic clock for lengths and the poll's own waits, which a
// clock set by NTP or by hand must neither stretch nor shrink.

#include <QDateTime>

#include <functional>

struct TPollTime {
    TPollTime() = default;
    TPollTime(const QDateTime& wall, qint64 steadyMs) : Wall(wall), SteadyMs(steadyMs) {}
    // A moment known by its wall time alone, as a scripted poll has it: that time stands for both
    // clocks.
    TPollTime(const QDateTime& wall) : Wall(wall), SteadyMs(wall.toMSecsSinceEpoch()) {}

    QDateTime Wall;
    qint64 SteadyMs = 0; // on the monotonic clock, from a start of its own
};

// The system's two clocks. A test replaces the wall clock to step it.
class TPollClock {
public:
    using TWallClock = std::function<QDateTime()>;

    TPollTime Now() const;
    static qint64 SteadyMs();
    void SetWallClock(TWallClock wall) { Wall = std::move(wall); }

private:
    TWallClock Wall;
};
