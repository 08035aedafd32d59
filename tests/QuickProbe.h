#pragma once

// Searches for a scanner that never answers, without waiting out the real windows: while the
// scope lasts, each try of every search waits only a moment. Tests that find a scanner keep the
// real windows, in which an answer must come.

#include "scanner/ScannerProbe.h"

#include <chrono>

struct TQuickProbeTries {
    TQuickProbeTries()
    {
        TScannerProbe::SetTryTime([](qint32) { return std::chrono::milliseconds(20); });
    }
    ~TQuickProbeTries() { TScannerProbe::SetTryTime(nullptr); }
    TQuickProbeTries(const TQuickProbeTries&) = delete;
    TQuickProbeTries& operator=(const TQuickProbeTries&) = delete;
};
