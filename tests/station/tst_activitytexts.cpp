// How the Activity page's cells read: lengths and frequencies in the user's locale, times in the
// local zone (this program's is five and a half hours ahead of UTC).

#include "station/ActivityTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

// Checks the texts made from a length, a frequency and a time by feeding table rows to three free
// functions. Each _data slot fills the table that Qt Test hands, row by row, to the slot of the
// same name without the suffix. Numbers are compared twice, first as the locale stands and then
// under a German default, while times must read the same both ways. main sets the time zone before
// anything asks for local time.
class TestActivityTexts : public QObject {
    Q_OBJECT

private slots:
    void numbers_readInTheUsersLocale_data();
    void numbers_readInTheUsersLocale();
    void time_isLocalToTheSecond_data();
    void time_isLocalToTheSecond();
};

namespace {

// The locale for the life of the guard.
struct TDefaultLocale {
    explicit TDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Goes back to the C locale, also when a failed comparison leaves the test early, so the next
    // row starts with a decimal point again.
    ~TDefaultLocale() { QLocale::setDefault(QLocale::c()); }
};

const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

void TestActivityTexts::numbers_readInTheUsersLocale_data()
{
    QTest::addColumn<bool>("duration");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("comma");
    auto row = [](const char* name, bool duration, qint64 value, const char* point,
                  const char* comma) {
        QTest::newRow(name) << duration << value << QString::fromLatin1(point)
                            << QString::fromLatin1(comma);
    };
    row("no length", true, 0, "0:00.0", "0:00,0");
    row("a tick", true, 1234, "0:01.2", "0:01,2");
    row("half a tenth rounds up", true, 1250, "0:01.3", "0:01,3");
    row("minutes", true, 725000, "12:05.0", "12:05,0");
    // Lengths are in milliseconds and are rounded before they are split: 59950 becomes 60.0
    // seconds and so 1:00.0, not 0:60.0. In the same way 3599950 becomes a full hour, which drops
    // the tenths.
    row("rounding carries into the minute", true, 59950, "1:00.0", "1:00,0");
    row("an hour or more, without tenths", true, 3723000, "1:02:03", "1:02:03");
    row("rounding carries into the hour", true, 3599950, "1:00:00", "1:00:00");
    row("a clock that went back is no length", true, -1500, "0:00.0", "0:00,0");
    // Frequencies come in steps of 100 Hz, so 1277500 is 127.75 MHz.
    row("airband MHz", false, 1277500, "127.7500", "127,7500");
    row("the top of the range, without a group separator", false, 13000000, "1300.0000",
        "1300,0000");
    row("below 1 MHz", false, 5, "0.0005", "0,0005");
    row("no frequency is no text", false, 0, "", "");
}

void TestActivityTexts::numbers_readInTheUsersLocale()
{
    QFETCH(bool, duration);
    QFETCH(qint64, value);
    QFETCH(QString, point);
    QFETCH(QString, comma);
    // A lambda, so that the text is made afresh under each locale.
    const auto text = [&] { return duration ? DurationText(value) : MhzText(quint32(value)); };
    QCOMPARE(text(), point);
    const TDefaultLocale german(German);
    QCOMPARE(text(), comma);
}

void TestActivityTexts::time_isLocalToTheSecond_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    // 20:45:07.999 plus 5:30 is 02:15:07 the next day; the milliseconds are cut off, not rounded.
    QTest::newRow("UTC, into the next local day")
        << QDateTime(QDate(2024, 12, 31), QTime(20, 45, 7, 999), QTimeZone::utc())
        << QStringLiteral("2025-01-01 02:15:07");
    // 14:00:03 at two hours ahead is 12:00:03 UTC, hence 17:30:03 here.
    QTest::newRow("another zone's time")
        << QDateTime(QDate(2024, 5, 1), QTime(14, 0, 3), QTimeZone(2 * 3600))
        << QStringLiteral("2024-05-01 17:30:03");
    QTest::newRow("already local") << QDateTime(QDate(2024, 5, 1), QTime(9, 5, 0), Qt::LocalTime)
                                   << QStringLiteral("2024-05-01 09:05:00");
}

void TestActivityTexts::time_isLocalToTheSecond()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(ActivityTimeText(time), text);
    const TDefaultLocale german(German);
    QCOMPARE(ActivityTimeText(time), text);
}

int main(int argc, char* argv[])
{
    qputenv("TZ", "Asia/Kolkata");
    QCoreApplication app(argc, argv);
    TestActivityTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_activitytexts.moc"
