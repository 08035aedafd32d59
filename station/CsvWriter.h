#pragma once

// CSV as spreadsheets read it: UTF-8 with a byte order mark, one header row, CRLF line ends, and
// a field in double quotes (its quotes doubled) where it holds a comma, a quote, a CR or an LF.
// Cells are made by kind: numbers and times are written the same whatever the user's locale,
// and a text cell is guarded so that no spreadsheet runs it as a formula. Qt Core only.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

struct TCsvTable {
    QStringList Header;
    QList<QStringList> Rows;
};

// A file that could not be written; the text says which file, why, and what to do.
class ECsvWriteError : public std::runtime_error {
public:
    explicit ECsvWriteError(const QString& message);
};

// A cell of text from the scanner (or typed by its owner).
QString CsvText(const QString& text);
QString CsvText(const QByteArray& scannerText);
// Steps of 100 Hz as MHz with four decimals and a point: 1277500 gives "127.7500".
QString CsvMhz(qint64 frequency);
// Milliseconds as seconds with one decimal and a point: 12345 gives "12.3".
QString CsvSeconds(qint64 ms);
// ISO 8601 with the offset from UTC that the time carries: "2024-05-01T14:02:11+02:00".
QString CsvTime(const QDateTime& time);
QString CsvYesNo(bool value);

// The file's bytes.
QByteArray CsvDocument(const TCsvTable& table);
// The same, a piece at a time, for a file written as it is read: the mark that opens the file,
// then one record after another.
QByteArray CsvByteOrderMark();
QByteArray CsvRecord(const QStringList& fields);
// Writes the whole file or nothing: a file already there is replaced only once the new one is
// complete. Raises ECsvWriteError.
void WriteCsvFile(const QString& path, const TCsvTable& table);
