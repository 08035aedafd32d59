#include "ui/banks/ChannelTexts.h"

#include "scanner/ScannerText.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QStringListModel>
#include <QStringView>
#include <QtNumeric>

#include <limits>

bool TextToFrequency(const QString& text, const QString& decimalSeparator, double& value)
{
    const int end = text.size();
    int at = 0;
    const auto skipBlanks = [&] {
        while (at < end && text.at(at) == QLatin1Char(' ')) {
            ++at;
        }
    };
    const auto sign = [&](QByteArray& into) {
        if (at < end && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
            into += text.at(at).toLatin1();
            ++at;
        }
    };
    const auto digits = [&](QByteArray& into) {
        while (at < end && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9')) {
            into += text.at(at).toLatin1();
            ++at;
        }
    };

    // The parts are taken apart here and put together again in C notation for the conversion.
    QByteArray signPart;
    QByteArray whole;
    QByteArray fraction;
    QByteArray exponent;
    skipBlanks();
    sign(signPart);
    digits(whole);
    bool separator = false;
    if (!decimalSeparator.isEmpty() && QStringView(text).mid(at).startsWith(decimalSeparator)) {
        separator = true;
        at += decimalSeparator.size();
        digits(fraction);
    }
    if (whole.isEmpty() && !separator) {
        return false;
    }
    if (at < end && (text.at(at) == QLatin1Char('e') || text.at(at) == QLatin1Char('E'))) {
        ++at;
        sign(exponent);
        const int signLength = exponent.size();
        digits(exponent);
        if (exponent.size() == signLength) {
            exponent = "0";
        }
    }
    skipBlanks();
    if (at != end) {
        return false;
    }
    const QByteArray plain = signPart + (whole.isEmpty() ? QByteArray("0") : whole) + '.' +
                             (fraction.isEmpty() ? QByteArray("0") : fraction) + 'e' +
                             (exponent.isEmpty() ? QByteArray("0") : exponent);
    bool ok = false;
    double number = QLocale::c().toDouble(QLatin1String(plain), &ok);
    // Well formed, so a failure is a number beyond a double: too large gives an infinity, too
    // small the smallest double of its sign, so that a tiny negative number stays below 0.
    if (!ok && !qIsInf(number)) {
        number = signPart == "-" ? -std::numeric_limits<double>::denorm_min()
                                 : std::numeric_limits<double>::denorm_min();
    }
    value = number;
    return true;
}

QString FrequencyText(long double frequency)
{
    // Four decimals and the user's decimal separator, but the digits and the sign that the
    // frequency guard reads back: QLocale would write a group separator, and some locales their
    // own digits, and the guard would refuse every loaded frequency.
    QString text = QString::number(static_cast<double>(frequency), 'f', 4);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

QString RefusedFrequencyText(const QString& frequency, const QByteArray& channelNumber)
{
    return QStringLiteral("The scanner holds %1 MHz on channel %2, more than this editor takes "
                          "(0 to %3 MHz).")
        .arg(frequency, ScannerText(channelNumber), QString::number(int(MaxFrequency)));
}

const QStringList& ToneTexts()
{
    static const QStringList texts = [] {
        QStringList list{QStringLiteral("Off")};
        for (int code = 1; code <= 38; ++code) {
            list << QStringLiteral("CTCSS:%1").arg(code);
        }
        for (int code = 39; code <= 142; ++code) {
            list << QStringLiteral("DCS:%1").arg(code);
        }
        list << QStringLiteral("Off");
        return list;
    }();
    return texts;
}

const QStringList& DelayTexts()
{
    static const QStringList texts{QStringLiteral("None"),       QStringLiteral("1 Secons"),
                                   QStringLiteral("2 Seconds"),  QStringLiteral("4 Seconds"),
                                   QStringLiteral("Infinite"),   QStringLiteral("-2 Seconds"),
                                   QStringLiteral("-5 Seconds"), QStringLiteral("-10 Seconds")};
    return texts;
}

namespace {

QAbstractItemModel* SharedChoices(QPointer<QStringListModel>& model, const QStringList& texts)
{
    if (!model) {
        model = new QStringListModel(texts, QCoreApplication::instance());
    }
    return model;
}

} // namespace

QAbstractItemModel* ToneChoices()
{
    static QPointer<QStringListModel> model;
    return SharedChoices(model, ToneTexts());
}

QAbstractItemModel* DelayChoices()
{
    static QPointer<QStringListModel> model;
    return SharedChoices(model, DelayTexts());
}
