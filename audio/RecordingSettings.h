#pragma once

// The recording's settings as the user left them: the input, the hang time and the space
// limit, kept in Quillfern's settings ("Quillfern"/"Quillfern").

#include "audio/RecordingCutter.h"
#include "audio/RecordingSpace.h"

#include <QString>

#include <chrono>

class TRecorder;

struct TRecordingSettings {
    QString Input; // an id, or empty for off
    std::chrono::milliseconds HangTime = HangTimeDefault;
    TSpaceLimit Limit;
};

TRecordingSettings LoadRecordingSettings();
// Each stores one setting, so that an input chosen for one run only is not stored with another.
void SaveRecordingInput(const QString& input);
void SaveRecordingHangTime(std::chrono::milliseconds hang);
void SaveRecordingLimit(const TSpaceLimit& limit);
// Gives the recorder the settings stored, or this run's input instead of the stored one.
void ApplyRecordingSettings(TRecorder& recorder, const QString& inputForThisRun = {});
