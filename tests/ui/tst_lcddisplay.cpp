// The LCD page's drawn display: what each poll's "LCD" reading turns on and writes, and that a
// reading without an indicator takes away what the one before had turned on.

#include "MainRig.h"

#include "ui/lcd/LcdDisplay.h"

#include <QTabWidget>
#include <QTest>

#include <initializer_list>

using Lines = QList<QByteArray>;
using TField = TLcdDisplay::TField;

namespace {

// The reply's lines, then lines of a text keyword up to the reading's 41.
QByteArray LcdReply(const Lines& lines)
{
    QByteArray reply;
    for (const QByteArray& line : lines) {
        reply += line + '\r';
    }
    for (qsizetype i = lines.size(); i < 41; ++i) {
        reply += "SMT 000\r";
    }
    return reply;
}

// Every flag keyword of the reading, in its table's order, with this value.
Lines EveryFlag(const QByteArray& value)
{
    Lines lines;
    for (const char* keyword :
         {"P",     "E",   "M",    "L",    "BANK", "LIST", "SCAN", "TRUNK", "FDOT", "N",   "DCS",
          "CTCSS", "AM",  "FM",   "WFM",  "SRCH", "HOLD", "FREQ", "CHAN",  "PRI",  "DLY", "LOUT",
          "ALPHA", "RMT", "AUTO", "CDOT", "HZ",   "S",    "KLOC", "ATT",   "LINE", "ALT", "DATA"}) {
        lines << QByteArray(keyword) + ' ' + value;
    }
    return lines;
}

const Lines TextLines{"BAR 5", "BNK C", "CHN [123]", "FRQ [ 155.0100 ]", "CTC [136.5]"};

QStringList Texts(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromLatin1(text);
    }
    return list;
}

const QStringList AllLabels =
    Texts({"P",     "E",    "M",    "L",   "BANK", "LIST", "SCAN", "TRUNK", "FDOT", "N",   "DCS",
           "CTCSS", "AM",   "FM",   "WFM", "SRCH", "HOLD", "CHAN", "PRI",   "DLY",  "L/O", "ALPHA",
           "RMT",   "AUTO", "CDOT", "HZ",  "S",    "KLOC", "ATT",  "LINE",  "ALT",  "DATA"});

QStringList Shown(const TLcdDisplay* display)
{
    QStringList texts;
    for (TField field :
         {TField::Bank, TField::Channel, TField::Frequency, TField::Tone, TField::Bar}) {
        texts << display->FieldText(field);
    }
    return texts;
}

} // namespace

class TestLcdDisplay : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CloseErrorBoxes(); }

    void indicatorsAndTexts_followEachReading_data();
    void indicatorsAndTexts_followEachReading();
};

void TestLcdDisplay::indicatorsAndTexts_followEachReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QStringList>("texts");

    const QStringList texts = Texts({"C", "123", " 155.0100 ", "136.5", "5"});
    const QStringList none = Texts({"", "", "", "", ""});
    QTest::newRow("every indicator on")
        << LcdReply(EveryFlag("+") + TextLines) << AllLabels << texts;
    QTest::newRow("every indicator off")
        << LcdReply(EveryFlag("-") + TextLines) << QStringList() << texts;
    // Shown in the display's order, whatever the reply's; the keyword's case does not matter.
    QTest::newRow("a few on, in another order, the others missing")
        << LcdReply({"data +", "LOUT +", "SCAN +", "FREQ +"})
        << Texts({"SCAN", "FDOT", "L/O", "DATA"}) << none;
    QTest::newRow("a value other than +")
        << LcdReply({"BANK on", "SCAN -", "S 1", "ALT +"}) << Texts({"ALT"}) << none;
    QTest::newRow("lines without their keyword")
        << LcdReply({"+", " +", "[123]", "PRIX +", "LINE1 [P +]"}) << QStringList() << none;
}

void TestLcdDisplay::indicatorsAndTexts_followEachReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, on);
    QFETCH(QStringList, texts);
    TMainRig rig;
    rig.Connect();
    rig.Form.show();
    const TLcdDisplay* display = rig.Form.LcdDisplay;
    const auto polled = [&](int ticks) {
        return rig.Sim.Commands().count("LCD") >= ticks && !rig.Form.LcdTickRunning();
    };
    QCOMPARE(display->IndicatorLabels(), AllLabels);
    QCOMPARE(display->IndicatorsOn(), QStringList());

    // A first reading turns everything on, so that the second must take away what it lacks.
    rig.Sim.SetReply("LCD", LcdReply(EveryFlag("+") + TextLines));
    rig.Form.PageControl1->setCurrentWidget(rig.Form.TabSheet2);
    QTRY_VERIFY_WITH_TIMEOUT(polled(1), 3000);
    QCOMPARE(display->IndicatorsOn(), AllLabels);
    rig.Sim.SetReply("LCD", reply);
    QTRY_VERIFY_WITH_TIMEOUT(polled(2), 3000);

    QCOMPARE(display->IndicatorsOn(), on);
    QCOMPARE(Shown(display), texts);
}

QTEST_MAIN(TestLcdDisplay)
#include "tst_lcddisplay.moc"
