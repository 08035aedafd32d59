/*
 * Lists the channels of the given banks as one flat table, a row for every slot, whether its
 * channel was read or not. The bank's letter and name are repeated on each row, so a row can be
 * understood after sorting or filtering. Both kinds of row must keep as many cells as the header
 * has titles.
 */
#include "station/BankCsv.h"

#include <cmath>

TCsvTable BanksCsv(const std::vector<TBankExport>& banks, const QStringList& toneTexts)
{
    TCsvTable table;
    table.Header = QStringList{QStringLiteral("Bank"),    QStringLiteral("Bank name"),
                               QStringLiteral("Channel"), QStringLiteral("Frequency (MHz)"),
                               QStringLiteral("Text"),    QStringLiteral("Tone"),
                               QStringLiteral("Att"),     QStringLiteral("L/O"),
                               QStringLiteral("Beep"),    QStringLiteral("Rec"),
                               QStringLiteral("Trunk"),   QStringLiteral("Priority"),
                               QStringLiteral("Read")};
    for (const TBankExport& bank : banks) {
        const QString letter(QLatin1Char(BankLetter(bank.Index)));
        const QString name = CsvText(bank.Bank.Name);
        for (int slot = 0; slot < ChannelsPerBank; ++slot) {
            const TChannelInfo& channel = bank.Bank.Channels[std::size_t(slot)];
            // Channel numbers run on from bank to bank: slot 3 of the bank with index 2 is 2 *
            // ChannelsPerBank + 3.
            const QByteArray number = ChannelNumberText(bank.Index * ChannelsPerBank + slot);
            // An unset priority leaves the cell empty, as nothing is known. A priority that is set
            // but empty matches no channel, so the whole bank gets a no.
            const QString priority =
                bank.Priority ? CsvYesNo(!bank.Priority->isEmpty() && number == *bank.Priority)
                              : QString();
            if (!channel.Valid) {
                // The eight empty cells keep priority and the read mark under their titles, and
                // keep default values from looking like settings that were read.
                table.Rows.append(QStringList{letter,
                                              name,
                                              QString::fromLatin1(number),
                                              {},
                                              {},
                                              {},
                                              {},
                                              {},
                                              {},
                                              {},
                                              {},
                                              priority,
                                              CsvYesNo(false)});
                continue;
            }
            // The frequency is rounded to steps of 100 Hz, since cutting off could lose a step
            // when the product falls just below a whole number. A tone outside the list gives an
            // empty cell.
            table.Rows.append(QStringList{letter, name, QString::fromLatin1(number),
                                          CsvMhz(std::llround(channel.Frequency * 10000)),
                                          CsvText(channel.Text), toneTexts.value(channel.Tone),
                                          CsvYesNo(channel.Att), CsvYesNo(channel.LockOut),
                                          CsvYesNo(channel.Beep), CsvYesNo(channel.Rec),
                                          CsvYesNo(channel.Trunk), priority, CsvYesNo(true)});
        }
    }
    return table;
}
