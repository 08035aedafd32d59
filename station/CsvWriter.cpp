#include "station/CsvWriter.h"

#include <QSaveFile>

#include <cstdlib>

ECsvWriteError::ECsvWriteError(const QString& message) : std::runtime_error(message.toStdString())
{
}

QString CsvText(const QString& text)
{
    // A spreadsheet runs a cell that begins with one of these as a formula, also after leading
    // blanks when its importer trims them; scanner text is data. The guard is a leading
    // apostrophe, as the usual advice has it: it stays visible, so the reader sees that the cell
    // was changed, where a leading blank or tab is invisible and is trimmed away by importers set
    // to trim blanks, which then run the formula after all.
    static const QString starts = QStringLiteral("=+-@\t\r");
    for (const QChar c : text) {
        if (starts.contains(c)) {
            return QLatin1Char('\'') + text;
        }
        if (!c.isSpace()) {
            break;
        }
    }
    return text;
}

QString CsvText(const QByteArray& scannerText)
{
    return CsvText(QString::fromLatin1(scannerText));
}

namespace {

QString Fixed(qint64 value, qint64 scale, int decimals)
{
    const qint64 magnitude = std::llabs(value);
    return (value < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / scale) +
           QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
}

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CsvMhz(qint64 frequency)
{
    return Fixed(frequency, 10000, 4);
}

QString CsvSeconds(qint64 ms)
{
    const qint64 tenths = (std::llabs(ms) + 50) / 100;
    return Fixed(ms < 0 ? -tenths : tenths, 10, 1);
}

QString CsvTime(const QDateTime& time)
{
    if (!time.isValid()) {
        return {};
    }
    // Built by hand, so that every time carries its offset as +hh:mm or -hh:mm, UTC as +00:00.
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + TwoDigits(minutes / 60) +
           QLatin1Char(':') + TwoDigits(minutes % 60);
}

QString CsvYesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

namespace {

void AppendField(QByteArray& out, const QString& field)
{
    const QByteArray bytes = field.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') ||
        bytes.contains('\n')) {
        out += '"';
        out += QByteArray(bytes).replace('"', "\"\"");
        out += '"';
    } else {
        out += bytes;
    }
}

void AppendRecord(QByteArray& out, const QStringList& fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendField(out, fields[i]);
    }
    out += "\r\n";
}

} // namespace

QByteArray CsvByteOrderMark()
{
    // It is how a spreadsheet opened on the file learns that it is UTF-8.
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QByteArray CsvRecord(const QStringList& fields)
{
    QByteArray out;
    AppendRecord(out, fields);
    return out;
}

QByteArray CsvDocument(const TCsvTable& table)
{
    QByteArray out = CsvByteOrderMark();
    AppendRecord(out, table.Header);
    for (const QStringList& row : table.Rows) {
        AppendRecord(out, row);
    }
    return out;
}

namespace {

// Why the file could not be written, as the user can act on it. A write that stops short without
// an error stopped for lack of room, as does one that the system refused with ENOSPC, which Qt
// reports as a resource error.
QString WriteFailure(const QString& path, const QFileDevice& file, bool shortWrite)
{
    if (shortWrite || file.error() == QFileDevice::ResourceError) {
        return QStringLiteral("The CSV file \"%1\" could not be written: the disk is full. Nothing "
                              "was saved. Make room on the disk, or choose a folder on another "
                              "disk, and save again.")
            .arg(path);
    }
    return QStringLiteral("The CSV file \"%1\" could not be written: %2. Nothing was saved. "
                          "Choose a folder that you may write to, on a disk with room, and save "
                          "again.")
        .arg(path, file.errorString());
}

} // namespace

void WriteCsvFile(const QString& path, const TCsvTable& table)
{
    QSaveFile file(path);
    const QByteArray content = CsvDocument(table);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ECsvWriteError(WriteFailure(path, file, false));
    }
    const qint64 written = file.write(content);
    if (written != content.size()) {
        throw ECsvWriteError(
            WriteFailure(path, file, written >= 0 && file.error() == QFileDevice::NoError));
    }
    // Flushed before the commit: Qt's commit renames the file into place even when the last
    // buffered bytes found no room, which would leave an empty file where the old one was.
    if (!file.flush() || !file.commit()) {
        throw ECsvWriteError(WriteFailure(path, file, false));
    }
}
