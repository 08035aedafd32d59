/*
 * Keeps recent events in one process-wide ring and turns them, with the port's settings, into a
 * text report. Trace appends to the ring and offers the same text to Qt's log, while TraceBytes
 * makes raw bytes readable for such a text. DiagnosticReport works on a copy of the ring taken
 * through TraceEvents, and WriteDiagnosticReport saves its result. The ring has no lock, so all
 * callers must stay on one thread.
 */
#include "scanner/LineTrace.h"

#include <QDateTime>
#include <QSaveFile>
#include <QtGlobal>

#include <deque>

Q_LOGGING_CATEGORY(PortTrace, "quillfern.port", QtInfoMsg)
Q_LOGGING_CATEGORY(LinkTrace, "quillfern.link", QtInfoMsg)

namespace {

// Longer runs are cut in the trace: the scanner's longest lines are a few dozen bytes.
constexpr int TracedBytes = 120;

// Built on first use, so an event traced during static initialization still finds a ring.
std::deque<TTraceEvent>& Ring()
{
    static std::deque<TTraceEvent> ring;
    return ring;
}

QString TimeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(Qt::ISODateWithMs);
}

QString ParityText(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::NoParity:
        return QStringLiteral("none");
    case QSerialPort::EvenParity:
        return QStringLiteral("even");
    case QSerialPort::OddParity:
        return QStringLiteral("odd");
    case QSerialPort::SpaceParity:
        return QStringLiteral("space");
    case QSerialPort::MarkParity:
        return QStringLiteral("mark");
    }
    // A value without a case above still shows up in the report, as its number.
    return QString::number(int(parity));
}

QString StopBitsText(QSerialPort::StopBits stopBits)
{
    switch (stopBits) {
    case QSerialPort::OneStop:
        return QStringLiteral("1");
    case QSerialPort::OneAndHalfStop:
        return QStringLiteral("1.5");
    case QSerialPort::TwoStop:
        return QStringLiteral("2");
    }
    return QString::number(int(stopBits));
}

QString FlowControlText(const TComFlowControl& flow)
{
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // Both tables are indexed by the enumerator's number: their order must match the enums, and a
    // new enumerator needs its entry here.
    static const char* const dtr[] = {"disable", "enable", "handshake"};
    static const char* const rts[] = {"disable", "enable", "handshake", "toggle"};
    return QStringLiteral("CTS out %1, DSR out %2, DTR %3, RTS %4, XON/XOFF out %5, in %6")
        .arg(onOff(flow.OutCTSFlow), onOff(flow.OutDSRFlow),
             QLatin1String(dtr[int(flow.ControlDTR)]), QLatin1String(rts[int(flow.ControlRTS)]),
             onOff(flow.XonXoffOut), onOff(flow.XonXoffIn));
}

} // namespace

void Trace(TTraceCategory category, const QString& text)
{
    const QLoggingCategory& named = category();
    std::deque<TTraceEvent>& ring = Ring();
    // Stored before the log is asked, so the event is kept even when its category is off.
    ring.push_back({QDateTime::currentMSecsSinceEpoch(), named.categoryName(), text});
    // One event in, at most one out: the 4097th pushes out the first.
    if (ring.size() > std::size_t(TraceCapacity)) {
        ring.pop_front();
    }
    qCDebug(category).noquote() << text;
}

QList<TTraceEvent> TraceEvents()
{
    const std::deque<TTraceEvent>& ring = Ring();
    return QList<TTraceEvent>(ring.begin(), ring.end());
}

// The bytes A, carriage return, 0x07 come out as "A\r\x07", quotes included. The limit counts
// input bytes, not the longer escaped text.
QString TraceBytes(const QByteArray& bytes)
{
    QString text(QLatin1Char('"'));
    for (const char c : bytes.left(TracedBytes)) {
        // Where char is signed, 0xf3 would be negative and print wrongly as hex.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += QStringLiteral("\\r");
        } else if (c == '\n') {
            text += QStringLiteral("\\n");
        } else if (c == '"' || c == '\\') {
            // Escaped so that a backslash received from the line cannot be mistaken for the start
            // of an escape made here.
            text += QLatin1Char('\\');
            text += QLatin1Char(c);
        } else if (byte < 0x20 || byte > 0x7e) {
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        } else {
            text += QLatin1Char(c);
        }
    }
    text += QLatin1Char('"');
    // The note stands after the closing quote, so it cannot pass for received data: 130 bytes show
    // 120 and "(130 bytes)".
    if (bytes.size() > TracedBytes) {
        text += QStringLiteral("\u2026 (%1 bytes)").arg(bytes.size());
    }
    return text;
}

void TraceToLog()
{
    // The rules come first, so that the event traced next can reach the log too.
    QLoggingCategory::setFilterRules(QStringLiteral("quillfern.port.debug=true\n"
                                                    "quillfern.link.debug=true"));
    Trace(LinkTrace, QStringLiteral("trace on: Quillfern %1, Qt %2")
                         .arg(QStringLiteral(QUILLFERN_VERSION), QLatin1String(qVersion())));
}

EDiagnosticReportError::EDiagnosticReportError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QByteArray DiagnosticReport(const TComSettings& settings)
{
    // One copy serves both the count in the heading and the list below it, so the two agree.
    const QList<TTraceEvent> events = TraceEvents();
    QString report;
    report += QStringLiteral("Quillfern diagnostic report\n");
    report += QStringLiteral("Written: %1\n").arg(TimeText(QDateTime::currentMSecsSinceEpoch()));
    report += QStringLiteral("Quillfern: %1\n").arg(QStringLiteral(QUILLFERN_VERSION));
    report += QStringLiteral("Qt: %1 (built with %2)\n")
                  .arg(QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR));
    // Both values go into one arg call, which does not rescan inserted text: a port name
    // containing "%2" stays as it is. The event texts below rely on the same.
    report +=
        QStringLiteral("Port: %1 (%2)\n").arg(settings.Port, TComPort::DevicePath(settings.Port));
    report += QStringLiteral("Line: %1 baud, %2 data bits, parity %3, %4 stop bits\n")
                  .arg(settings.BaudRate)
                  .arg(int(settings.DataBits))
                  .arg(ParityText(settings.Parity), StopBitsText(settings.StopBits));
    report += QStringLiteral("Flow control: %1\n").arg(FlowControlText(settings.FlowControl));
    report +=
        QStringLiteral("\nThe last %1 events of the line, oldest first:\n").arg(events.size());
    for (const TTraceEvent& event : events) {
        report += QStringLiteral("%1 %2: %3\n")
                      .arg(TimeText(event.Time), QLatin1String(event.Category), event.Text);
    }
    return report.toUtf8();
}

void WriteDiagnosticReport(const QString& path, const TComSettings& settings)
{
    const QByteArray report = DiagnosticReport(settings);
    QSaveFile file(path);
    // Each step runs only if the one before succeeded. QSaveFile replaces the target only in
    // commit, so after a failed or short write an existing file keeps its content.
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(report) == report.size() && file.commit();
    if (!written) {
        throw EDiagnosticReportError(
            QStringLiteral("The diagnostic report could not be saved to \"%1\": %2. Choose "
                           "another folder or file name, then save it again.")
                .arg(path, file.errorString()));
    }
}
