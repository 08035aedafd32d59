/*
 * Builds a recording's relative path from its hit and reads the time and row back from such a
 * name, so the pattern and the builder must change together.
 */
#include "audio/RecordingFiles.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString NameTime = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");

} // namespace

QString MhzDigits(qint64 frequencyHz)
{
    // Rounds to the nearest 100 Hz; the padding keeps zeros after the point, so 162005000 gives
    // 162.0050, not 162.50.
    const qint64 steps = (frequencyHz + 50) / 100;
    return QStringLiteral("%1.%2").arg(steps / 10000).arg(steps % 10000, 4, 10, QLatin1Char('0'));
}

QString RecordingPath(const QDateTime& began, qint64 frequencyHz, qint64 row)
{
    const QDateTime utc = began.toUTC();
    QString name = utc.toString(NameTime);
    if (frequencyHz > 0) {
        name += QStringLiteral("_%1MHz").arg(MhzDigits(frequencyHz));
    }
    if (row > 0) {
        name += QStringLiteral("_%1").arg(row);
    }
    name += QStringLiteral(".opus");
    return QStringLiteral("%1/%2/%3")
        .arg(QLatin1String(RecordingsFolderName), utc.toString(QStringLiteral("yyyy/MM/dd")), name);
}

std::optional<TRecordingName> ReadRecordingName(const QString& fileName)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{8}T\\d{6}Z)(?:_\\d+\\.\\d{4}MHz)?(?:_(\\d+))?(?:-\\d+)?\\.opus$"));
    const QRegularExpressionMatch match = form.match(QFileInfo(fileName).fileName());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QDateTime began = QDateTime::fromString(match.captured(1), NameTime);
    if (!began.isValid()) {
        return std::nullopt;
    }
    // The quoted Z is plain text to the parser, which yields local time; this relabels the same
    // digits as UTC without shifting them.
    began.setTimeSpec(Qt::UTC);
    // A name without a row leaves the capture empty, which converts to 0.
    return TRecordingName{began, match.captured(2).toLongLong()};
}
