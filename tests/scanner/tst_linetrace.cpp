// The trace of the line against the simulated scanner: the events of the port and the link, the
// ring that keeps them, the categories that log them when asked, and the diagnostic report.

#include "tests/LinkRig.h"

#include "scanner/LineTrace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The events noted after the last one with this text, each with its category.
QStringList TextsAfter(const QString& mark)
{
    const QList<TTraceEvent> events = TraceEvents();
    QStringList texts;
    for (const TTraceEvent& event : events) {
        if (event.Text == mark) {
            // Clearing at each match, rather than stopping at the first, makes the last mark the
            // one that counts; with no mark at all, the whole ring comes back.
            texts.clear();
        } else {
            texts << QString::fromLatin1(event.Category) + QStringLiteral(": ") + event.Text;
        }
    }
    return texts;
}

// Each of the wanted texts begins one of the events, in this order.
QString MissingInOrder(const QStringList& events, const QStringList& wanted)
{
    // The position only moves forward, so events that were not asked for are passed over, while
    // two wanted texts in the wrong order leave the second one missing. A matched event is used
    // up, so two equal wanted texts need two events.
    qsizetype at = 0;
    for (const QString& text : wanted) {
        while (at < events.size() && !events[at].startsWith(text)) {
            ++at;
        }
        if (at == events.size()) {
            return text;
        }
        ++at;
    }
    return {};
}

// Qt takes a plain function as its message handler, which cannot carry an object, so the lines are
// static. They outlive a test and have to be cleared before a new capture.
struct TLogCapture {
    static inline QStringList Lines;
    static void Handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        Lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
    }
};

} // namespace

class TestLineTrace : public QObject {
    Q_OBJECT

private slots:
    void traceBytes_quotesAndEscapes_data();
    void traceBytes_quotesAndEscapes();
    void exchanges_dropsAndTimeOuts_hangUpAndReopen_areTraced();
    void report_holdsVersionsSettingsAndEvents_savedWholeOrRaises();
    void ring_keepsTheNewestEventsWithinItsBound();
    void categories_areOffUntilAsked_thenLogEachEvent();
};

void TestLineTrace::traceBytes_quotesAndEscapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("command") << QByteArray("SG\r") << QStringLiteral("\"SG\\r\"");
    // Six bytes go in: line feed, 01, ff, quote, backslash and A. Line feed becomes \n, 01 and ff
    // become \x01 and \xff, quote and backslash get a backslash in front, and A stays as it is.
    QTest::newRow("controls and high bytes")
        << QByteArray("\n\x01\xff\"\\A", 6) << QStringLiteral("\"\\n\\x01\\xff\\\"\\\\A\"");
    // A long text is cut after 120 bytes, and the real length of 200 is told behind the closing
    // quote, so a cut text cannot be taken for a whole one.
    QTest::newRow("long") << QByteArray(200, 'x')
                          << QLatin1Char('"') + QString(120, QLatin1Char('x')) +
                                 QStringLiteral("\"\u2026 (200 bytes)");
}

void TestLineTrace::traceBytes_quotesAndEscapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(TraceBytes(bytes), shown);
}

void TestLineTrace::exchanges_dropsAndTimeOuts_hangUpAndReopen_areTraced()
{
    LinkRig rig;
    rig.PointAt(rig.Sim.StablePath());
    // The 400 ms given here come back in the wanted text "within 400 ms", so the two change
    // together.
    rig.Link = std::make_unique<TBC780XLT>(&rig.Port, &rig.Panel, 400ms);
    TBC780XLT& link = *rig.Link;
    const QString mark = QStringLiteral("the test begins");
    // The mark is set after the constructor's own exchanges, so the first "SI" looked for is the
    // one of ReadSystemInfo.
    Trace(LinkTrace, mark);
    rig.Sim.SetReply("SI", "#?GARBLED\rSI BC780XLT,105,200\r");
    rig.Sim.SetReply("SG", QByteArray());
    link.ReadSystemInfo();
    link.ReadSignalLevel();
    rig.Sim.HangUp();
    // The port learns of the hang-up in the event loop, which this runs until the port has closed
    // itself.
    QTRY_VERIFY(!rig.Port.Connected());
    rig.Sim.Replug();
    // This command finds the port closed and has it opened again before "SQ" goes out. Whatever
    // the link sends in between to identify the scanner is passed over by MissingInOrder.
    link.IsSquelched();

    const QString missing = MissingInOrder(
        TextsAfter(mark),
        {QStringLiteral("quillfern.link: sent \"SI\\r\" (echo on)"),
         QStringLiteral("quillfern.link: received \"#?GARBLED\\r\""),
         QStringLiteral("quillfern.link: received \"SI BC780XLT,105,200\\r\""),
         QStringLiteral("quillfern.link: dropped \"#?GARBLED\": no reply to \"SI\""),
         QStringLiteral("quillfern.link: sent \"SG\\r\""),
         QStringLiteral("quillfern.link: no reply to \"SG\" within 400 ms"),
         QStringLiteral("quillfern.port: purged the receive and transmit"),
         QStringLiteral("quillfern.port: hang-up: "), QStringLiteral("quillfern.port: closed"),
         QStringLiteral("quillfern.port: opened again after the hang-up:"),
         QStringLiteral("quillfern.link: sent \"SQ\\r\"")});
    QVERIFY2(missing.isEmpty(), qPrintable(missing + QStringLiteral(" in\n") +
                                           TextsAfter(mark).join(QLatin1Char('\n'))));
}

void TestLineTrace::report_holdsVersionsSettingsAndEvents_savedWholeOrRaises()
{
    Trace(LinkTrace, QStringLiteral("an event of the link"));
    // Only the port and the baud rate are set; the data bits, parity, stop bits and flow control
    // expected below are the defaults of TComSettings.
    TComSettings settings;
    settings.Port = QStringLiteral("/dev/ttyUSB3");
    settings.BaudRate = 9600;
    const QString report = QString::fromUtf8(DiagnosticReport(settings));
    for (const QString& part :
         {QStringLiteral("Quillfern: " QUILLFERN_VERSION "\n"),
          QStringLiteral("Qt: %1 (built with " QT_VERSION_STR ")\n").arg(QLatin1String(qVersion())),
          QStringLiteral("Port: /dev/ttyUSB3 (/dev/ttyUSB3)\n"),
          QStringLiteral("Line: 9600 baud, 8 data bits, parity none, 1 stop bits\n"),
          QStringLiteral("Flow control: CTS out off, DSR out off, DTR disable, RTS disable"),
          QStringLiteral(" quillfern.link: an event of the link\n")}) {
        QVERIFY2(report.contains(part), qPrintable(part + QStringLiteral(" in\n") + report));
    }

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("report.txt"));
    WriteDiagnosticReport(path, settings);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("quillfern.link: an event of the link\n"));

    const QString nowhere = folder.filePath(QStringLiteral("no-such-folder/report.txt"));
    try {
        WriteDiagnosticReport(nowhere, settings);
        QFAIL("a report was taken as saved into a folder that does not exist");
    } catch (const EDiagnosticReportError& error) {
        QVERIFY2(QString::fromUtf8(error.what()).contains(nowhere), error.what());
    }
}

void TestLineTrace::ring_keepsTheNewestEventsWithinItsBound()
{
    // Ten events more than the ring holds push out events 0 to 9, along with whatever earlier
    // tests left, so "event 10" is the oldest and the last is numbered TraceCapacity + 9.
    for (int i = 0; i < TraceCapacity + 10; ++i) {
        Trace(PortTrace, QStringLiteral("event %1").arg(i));
    }
    const QList<TTraceEvent> events = TraceEvents();
    QCOMPARE(events.size(), TraceCapacity);
    QCOMPARE(events.first().Text, QStringLiteral("event 10"));
    QCOMPARE(events.last().Text, QStringLiteral("event %1").arg(TraceCapacity + 9));
    QCOMPARE(events.last().Category, QByteArray("quillfern.port"));
}

void TestLineTrace::categories_areOffUntilAsked_thenLogEachEvent()
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        QSKIP("QT_LOGGING_RULES decides over the categories here");
    }
    QVERIFY(!PortTrace().isDebugEnabled());
    QVERIFY(!LinkTrace().isDebugEnabled());
    TLogCapture::Lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(TLogCapture::Handler);
    Trace(LinkTrace, QStringLiteral("not logged"));
    // Switching the log on logs a line of its own, so two lines are expected: that one and
    // "logged". The event noted before it stays out.
    TraceToLog();
    Trace(PortTrace, QStringLiteral("logged"));
    // The old handler goes back before the comparison, because a failing QCOMPARE returns at once
    // and would leave the capture installed.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(TLogCapture::Lines,
             (QStringList{
                 QStringLiteral("quillfern.link: trace on: Quillfern " QUILLFERN_VERSION ", Qt %1")
                     .arg(QLatin1String(qVersion())),
                 QStringLiteral("quillfern.port: logged")}));
}

QTEST_GUILESS_MAIN(TestLineTrace)
#include "tst_linetrace.moc"
