#pragma once

// A strict reader of the CSV that Quillfern writes, to read it back in tests: a UTF-8 byte order
// mark, records ended by CRLF, fields separated by commas, a quoted field holding commas, CR, LF
// and doubled quotes. Anything else (a bare CR or LF outside quotes, a quote inside an unquoted
// field, a last record without its CRLF) is no CSV of ours and gives nothing. Also the path that
// the CSV tests cannot write to.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A path in a folder that is a regular file (made here, holding `content`): no write to it can
// succeed, also for root, whom file permissions do not stop.
inline QString PathUnderAFile(const QDir& dir, const QString& name, const QByteArray& content = {})
{
    QFile plain(dir.filePath(QStringLiteral("plain")));
    if (plain.open(QIODevice::WriteOnly)) {
        plain.write(content);
    }
    return dir.filePath(QStringLiteral("plain/") + name);
}

inline std::optional<QList<QStringList>> ReadCsv(const QByteArray& bytes)
{
    const QByteArray bom("\xEF\xBB\xBF");
    if (!bytes.startsWith(bom)) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(bytes.mid(bom.size()));
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (next == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
            continue;
        }
        if (c == u'"') {
            if (!field.isEmpty() || wasQuoted) {
                return std::nullopt;
            }
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' && next == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else if (c == u'\r' || c == u'\n' || wasQuoted) {
            return std::nullopt;
        } else {
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.isEmpty() || wasQuoted) {
        return std::nullopt;
    }
    return records;
}
