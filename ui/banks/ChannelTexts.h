#pragma once

// The texts of a channel's fields on a bank page: a typed frequency read as a number, a
// frequency written for its editor, and the choices of the Tone and Delay lists.

#include <QByteArray>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

// The highest frequency, in MHz, that a frequency editor takes; the lowest is 0.
inline constexpr double MaxFrequency = 1300.0;

// Reads a typed frequency: blanks around, an optional sign, digits with an optional decimal
// separator and fraction, an optional exponent (E or e, optional sign, digits; a bare mark is
// exponent 0). Needs a digit or the separator after the sign. No group separators, no inf/nan.
// A number beyond a double's range still reads, as an infinity or the smallest double of its sign.
bool TextToFrequency(const QString& text, const QString& decimalSeparator, double& value);

// Four decimals and the user's decimal separator, in a form that TextToFrequency reads back.
QString FrequencyText(long double frequency);

// What a frequency editor that refused the scanner's frequency says about it.
QString RefusedFrequencyText(const QString& frequency, const QByteArray& channelNumber);

// Index = the scanner's tone code: "Off", CTCSS:1..38, DCS:39..142, "Off".
const QStringList& ToneTexts();
const QStringList& DelayTexts();
// The Delay choice of a row that was just made: "2 Seconds".
inline constexpr int DefaultDelay = 2;

// The same choices as one model each, shared by the lists of every page: the lists only read it.
// Owned by the application.
QAbstractItemModel* ToneChoices();
QAbstractItemModel* DelayChoices();
