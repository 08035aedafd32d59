#pragma once

// The activity log's two views as CSV tables.

#include "station/CsvWriter.h"

#include <vector>

class TActivityLog;

// Newest first, as the hits view shows them.
TCsvTable HitsCsv(const TActivityLog& log);
// The log's frequency rows in the order given (the order that the view shows).
TCsvTable FrequenciesCsv(const TActivityLog& log, const std::vector<int>& order);
