#pragma once

// The banks as one CSV table: one row per channel, the values as the scanner sent them.

#include "scanner/BC780XLTData.h"
#include "station/CsvWriter.h"

#include <optional>
#include <vector>

// One bank as read from the scanner, with the number text of its priority channel ("PC "
// reply): empty when the scanner named none, nothing when it did not answer.
struct TBankExport {
    int Index = 0;
    TChannelBank Bank;
    std::optional<QByteArray> Priority;
};

// Channels in bank order; a channel whose read failed keeps its number and bank, with an empty
// frequency and "no" under Read. Where the priority channel is not known, the Priority cells of
// the bank are empty. The Tone column holds the text of the tone code in toneTexts
// (the bank pages' Tone choices), empty for a code it has no text for.
TCsvTable BanksCsv(const std::vector<TBankExport>& banks, const QStringList& toneTexts);
