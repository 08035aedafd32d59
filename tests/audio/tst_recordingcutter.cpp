// Cutting recordings out of the audio stream by the poll's ticks, with no sound server: squelch
// schedules played against audio at 1000 samples a second whose every sample holds the time at
// which it was heard, so that each recording reads as the stretch of time it holds.

#include "audio/RecordingCutter.h"

#include <QMap>
#include <QTest>

#include <vector>

namespace {

constexpr int Rate = 1000; // a sample a millisecond

// Each recording as "hit: first-end", " missing" when its start may be missing, and " torn"
// when its samples are not one unbroken run of the stream.
class TSink : public TRecordingSink {
public:
    void Begin(const THitFacts& hit, bool startMayBeMissing) override
    {
        Order << hit.Id;
        Cuts[hit.Id].Missing = startMayBeMissing;
    }
    void Write(qint64 hitId, const qint16* samples, qsizetype count) override
    {
        TCut& cut = Cuts[hitId];
        for (qsizetype i = 0; i < count; ++i) {
            if (cut.Count == 0) {
                cut.First = samples[i];
            } else if (samples[i] != cut.Last + 1) {
                cut.Torn = true;
            }
            cut.Last = samples[i];
            ++cut.Count;
        }
    }
    void End(qint64 hitId, const TCutSummary& summary) override
    {
        TCut& cut = Cuts[hitId];
        cut.Ended = true;
        cut.Torn = cut.Torn || summary.Samples != cut.Count;
    }

    QStringList Describe() const
    {
        QStringList lines;
        for (const qint64 id : Order) {
            const TCut& cut = Cuts[id];
            QString line = QStringLiteral("%1: %2-%3").arg(id).arg(cut.First).arg(cut.Last + 1);
            if (cut.Count == 0) {
                line = QStringLiteral("%1: empty").arg(id);
            }
            if (cut.Missing) {
                line += QStringLiteral(" missing");
            }
            if (cut.Torn) {
                line += QStringLiteral(" torn");
            }
            if (!cut.Ended) {
                line += QStringLiteral(" open");
            }
            lines << line;
        }
        return lines;
    }

private:
    struct TCut {
        int First = 0;
        int Last = -1;
        qint64 Count = 0;
        bool Missing = false;
        bool Torn = false;
        bool Ended = false;
    };
    QList<qint64> Order;
    QMap<qint64, TCut> Cuts;
};

// A schedule, in tokens with a time in ms: C closed tick, O open tick, M open tick on another
// frequency (the scanner moved on), S a tick that failed (the hit ends, nothing known of the
// squelch), H the hang time from then on, W audio withheld from then (the window held up) until
// the next R, when it all comes at once; X a new stream (the input opened again); E the end of
// the stream, where recording stops.
void Run(const QString& schedule, int chunkMs, TSink& sink)
{
    TRecordingCutter cutter(Rate, sink);
    struct TEvent {
        QChar Kind;
        int At;
    };
    std::vector<TEvent> events;
    for (const QString& token : schedule.split(u' ', Qt::SkipEmptyParts)) {
        events.push_back({token.at(0), token.mid(1).toInt()});
    }
    qint64 fed = 0;
    bool withheld = false;
    const auto feed = [&](qint64 until) {
        std::vector<qint16> chunk;
        for (; fed < until; ++fed) {
            chunk.push_back(qint16(fed));
        }
        cutter.Audio(chunk.data(), qsizetype(chunk.size()), until);
    };
    const auto runTo = [&](qint64 at) {
        while (!withheld && fed + chunkMs <= at) {
            feed(fed + chunkMs);
        }
    };
    qint64 hit = 0;
    bool open = false;
    for (const TEvent& event : events) {
        runTo(event.At);
        TRecordingTick tick;
        tick.Ms = event.At;
        const auto begin = [&] {
            THitFacts facts;
            facts.Id = ++hit;
            tick.BeganHit = facts;
            open = true;
        };
        const auto end = [&] {
            if (open) {
                tick.EndedHit = hit;
                open = false;
            }
        };
        switch (event.Kind.unicode()) {
        case u'C':
            tick.SquelchClosed = true;
            end();
            break;
        case u'O':
            if (!open) {
                begin();
            }
            break;
        case u'M':
            end();
            begin();
            break;
        case u'S':
            end();
            break;
        case u'H':
            cutter.SetHangTime(std::chrono::milliseconds(event.At));
            continue;
        case u'W':
            withheld = true;
            continue;
        case u'R':
            withheld = false;
            feed(event.At);
            continue;
        case u'X':
            feed(event.At);
            cutter.Restart(Rate);
            continue;
        case u'E':
            feed(event.At);
            cutter.Stop();
            return;
        }
        cutter.Tick(tick);
    }
}

} // namespace

class TestRecordingCutter : public QObject {
    Q_OBJECT

private slots:
    void schedule_givesOneRecordingPerHit_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QStringList>("recordings");
        // From the last closed tick to a hang time after the closed tick that ended the hit.
        QTest::newRow("one hit") << QStringLiteral("C0 C500 C1000 O1500 O2000 O2500 C3000 C3500 "
                                                   "C4000 C4500 E6000")
                                 << QStringList{QStringLiteral("1: 1000-4000")};
        QTest::newRow("hang time set")
            << QStringLiteral("H2500 C0 C500 C1000 O1500 O2000 C2500 C3000 C3500 C4000 C4500 "
                              "C5000 E7000")
            << QStringList{QStringLiteral("1: 1000-5000")};
        QTest::newRow("no hang time") << QStringLiteral("H0 C500 C1000 O1500 C2000 C2500 E4000")
                                      << QStringList{QStringLiteral("1: 1000-2000")};
        // The hang time's audio belongs to the next hit from its last closed tick on.
        QTest::newRow("next hit a tick later")
            << QStringLiteral("C500 C1000 O1500 O2000 C2500 O3000 O3500 C4000 C4500 C5000 "
                              "C5500 E7000")
            << QStringList{QStringLiteral("1: 1000-2500"), QStringLiteral("2: 2500-5000")};
        QTest::newRow("next hit two ticks later")
            << QStringLiteral("C500 C1000 O1500 C2000 C2500 O3000 C3500 C4000 C4500 E6000")
            << QStringList{QStringLiteral("1: 1000-2500"), QStringLiteral("2: 2500-4500")};
        QTest::newRow("next hit after the hang time")
            << QStringLiteral("C500 C1000 O1500 C2000 C2500 C3000 C3500 O4000 C4500 C5000 "
                              "C5500 E7000")
            << QStringList{QStringLiteral("1: 1000-3000"), QStringLiteral("2: 3500-5500")};
        // No closed tick between the two: the cut is at the tick that found the new frequency.
        QTest::newRow("scanner moved on")
            << QStringLiteral("C500 C1000 O1500 O2000 M2500 O3000 C3500 C4000 C4500 E6000")
            << QStringList{QStringLiteral("1: 1000-2500"), QStringLiteral("2: 2500-4500")};
        QTest::newRow("tick failed")
            << QStringLiteral("C500 C1000 O1500 O2000 S2500 C3000 C3500 C4000 E5000")
            << QStringList{QStringLiteral("1: 1000-3500")};
        // A job held the poll for seven seconds: the ring reaches five back.
        QTest::newRow("poll held past the ring")
            << QStringLiteral("C0 C500 C1000 O8100 C8600 C9100 C9600 E11000")
            << QStringList{QStringLiteral("1: 3100-9600 missing")};
        QTest::newRow("poll held within the ring")
            << QStringLiteral("C0 C500 C1000 O4000 C4500 C5000 C5500 E7000")
            << QStringList{QStringLiteral("1: 1000-5500")};
        // The first hit's hang time is taken before it leaves the ring, with no tick to say so.
        QTest::newRow("poll held after a hit")
            << QStringLiteral("C500 C1000 O1500 C2000 O9000 C9500 C10000 C10500 E12000")
            << QStringList{QStringLiteral("1: 1000-3000"), QStringLiteral("2: 4000-10500 missing")};
        QTest::newRow("poll began in a transmission")
            << QStringLiteral("O2000 O2500 C3000 C3500 C4000 E5000")
            << QStringList{QStringLiteral("1: 0-4000 missing")};
        QTest::newRow("window held up in a hit")
            << QStringLiteral("C500 C1000 O1500 W1600 R9000 O9000 C9500 C10000 C10500 E12000")
            << QStringList{QStringLiteral("1: 1000-10500")};
        QTest::newRow("window held up in the hang time")
            << QStringLiteral("C500 C1000 O1500 C2000 W2100 R9000 C9000 O9500 C10000 C10500 "
                              "C11000 E12000")
            << QStringList{QStringLiteral("1: 1000-3000"), QStringLiteral("2: 9000-11000")};
        // The ring starts empty and the closed ticks of the old stream count no more.
        QTest::newRow("new stream")
            << QStringLiteral("C500 C1000 O1500 O2000 X2000 C2500 O3000 C3500 C4000 C4500 E6000")
            << QStringList{QStringLiteral("1: 1000-2000"), QStringLiteral("2: 2500-4500")};
        QTest::newRow("hit at once in a new stream")
            << QStringLiteral("C500 C1000 X1000 O1500 C2000 C2500 C3000 E4000")
            << QStringList{QStringLiteral("1: 1000-3000 missing")};
        QTest::newRow("stream ends in a hit") << QStringLiteral("C500 C1000 O1500 O2000 E2300")
                                              << QStringList{QStringLiteral("1: 1000-2300")};
        QTest::newRow("stream ends in the hang time")
            << QStringLiteral("C500 C1000 O1500 C2000 E2300")
            << QStringList{QStringLiteral("1: 1000-2300")};
    }
    void schedule_givesOneRecordingPerHit()
    {
        QFETCH(QString, schedule);
        QFETCH(QStringList, recordings);
        // Chunks that meet the ticks, and chunks that fall between them.
        for (const int chunkMs : {100, 30}) {
            TSink sink;
            Run(schedule, chunkMs, sink);
            QCOMPARE(sink.Describe(), recordings);
        }
    }
};

QTEST_GUILESS_MAIN(TestRecordingCutter)
#include "tst_recordingcutter.moc"
