/*
 * Keeps the recording's choices in QSettings under a key for each value and hands them to a
 * recorder. Loading raises values that are too low, so a caller gets a hang time of at least 0 and
 * a limit of at least one day; the save functions write what they are given without a check.
 */
#include "audio/RecordingSettings.h"

#include "audio/Recorder.h"

#include <QSettings>

#include <algorithm>

namespace {

struct TSettings : QSettings {
    TSettings() : QSettings(QStringLiteral("Quillfern"), QStringLiteral("Quillfern")) {}
};

const QString InputKey = QStringLiteral("Recording/Input");
const QString HangKey = QStringLiteral("Recording/HangTimeMs");
const QString DaysKey = QStringLiteral("Recording/LimitDays");
const QString BytesKey = QStringLiteral("Recording/LimitBytes");

} // namespace

TRecordingSettings LoadRecordingSettings()
{
    const TSettings settings;
    TRecordingSettings stored;
    stored.Input = settings.value(InputKey).toString();
    // The default stands in only for a missing key. Text that is no number reads as 0, and a
    // stored -200 is raised to 0.
    stored.HangTime = std::chrono::milliseconds(
        std::max<qint64>(0, settings.value(HangKey, qint64(HangTimeDefault.count())).toLongLong()));
    stored.Limit.Days = std::max(1, settings.value(DaysKey, SpaceLimitDaysDefault).toInt());
    // The floor is 1 MiB: a stored 0 gives 1048576, not a limit that no recording could meet.
    stored.Limit.Bytes =
        std::max(qint64(1) << 20, settings.value(BytesKey, SpaceLimitBytesDefault).toLongLong());
    return stored;
}

void SaveRecordingInput(const QString& input)
{
    TSettings().setValue(InputKey, input);
}

void SaveRecordingHangTime(std::chrono::milliseconds hang)
{
    TSettings().setValue(HangKey, qint64(hang.count()));
}

void SaveRecordingLimit(const TSpaceLimit& limit)
{
    TSettings settings;
    settings.setValue(DaysKey, limit.Days);
    settings.setValue(BytesKey, limit.Bytes);
}

void ApplyRecordingSettings(TRecorder& recorder, const QString& inputForThisRun)
{
    const TRecordingSettings stored = LoadRecordingSettings();
    recorder.SetHangTime(stored.HangTime);
    recorder.SetLimit(stored.Limit);
    recorder.SetInput(inputForThisRun.isEmpty() ? stored.Input : inputForThisRun);
}
