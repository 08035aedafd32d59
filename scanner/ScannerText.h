#pragma once

// Scanner text as the program shows it. The scanner sends bytes of the system's ANSI code page
// (ASCII in practice); every byte is kept, so nothing the scanner sent is lost or merged.

#include <QByteArray>
#include <QString>

// The bytes as text, one character each (Latin-1).
QString ScannerText(const QByteArray& bytes);
// A received line without the carriage returns and line feeds at its ends: what the scanner
// wrote on that line, as the command log shows it.
QByteArray WithoutLineEnds(const QByteArray& line);
// Text for one line of a display: a carriage return or line feed inside becomes a blank, so that
// the text cannot break the line it is shown on.
QString OneLineText(const QByteArray& bytes);
// One line of text cut to at most this many characters, an ellipsis in place of the rest: a name
// from the scanner where it sits in a sentence, whatever its length.
QString ShortText(const QByteArray& bytes, int maxCharacters);
