/*
 * Turns the scanner's raw bytes into display text in layers: ShortText cuts what OneLineText
 * flattens, and OneLineText starts from ScannerText, while WithoutLineEnds stays in bytes.
 */
#include "scanner/ScannerText.h"

#include <algorithm>

namespace {

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

QString ScannerText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QByteArray WithoutLineEnds(const QByteArray& line)
{
    int begin = 0;
    int end = int(line.size());
    while (begin < end && IsLineEnd(line[begin])) {
        ++begin;
    }
    while (end > begin && IsLineEnd(line[end - 1])) {
        --end;
    }
    return line.mid(begin, end - begin);
}

QString OneLineText(const QByteArray& bytes)
{
    QString text = ScannerText(bytes);
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString ShortText(const QByteArray& bytes, int maxCharacters)
{
    const QString text = OneLineText(bytes);
    if (text.size() <= maxCharacters) {
        return text;
    }
    // One character is kept back for the ellipsis: with a limit of 5, ABCDEFG becomes ABCD and the
    // ellipsis.
    return text.left(std::max(maxCharacters - 1, 0)) + QChar(0x2026);
}
