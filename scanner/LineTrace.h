#pragma once

// The trace of the line: what the port and the link did, event by event (a command written, a
// line received, a line dropped and why, a purge, a time-out, a port error, a hang-up, a reopen).
// Every event is kept in a bounded ring, always, so that a fault report shows the last few
// thousand of them; each also goes to Qt's log under the category "quillfern.port" or
// "quillfern.link", off until QT_LOGGING_RULES or `quillfern --trace` turns it on:
//
//     QT_LOGGING_RULES="quillfern.*.debug=true" quillfern
//     quillfern.link: sent "SG\r" (echo off)
//     quillfern.link: received "S159 F01277500\r"
//
// Everything runs on the user-interface thread, as the port and the link do.

#include "scanner/ComPort.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(PortTrace)
Q_DECLARE_LOGGING_CATEGORY(LinkTrace)

// Events kept: at two polls a second, a poll's 46 commands and lines fill it in about 45 s.
inline constexpr int TraceCapacity = 4096;

struct TTraceEvent {
    qint64 Time = 0; // ms since the epoch
    QByteArray Category;
    QString Text;
};

using TTraceCategory = const QLoggingCategory& (*)();

// Notes one event of the port's or the link's.
void Trace(TTraceCategory category, const QString& text);
// The events kept, oldest first.
QList<TTraceEvent> TraceEvents();
// Bytes of the line as the trace shows them: in double quotes, a carriage return as \r, a line
// feed as \n, other bytes outside printable ASCII as \xNN; a long run is cut, with its length.
QString TraceBytes(const QByteArray& bytes);
// Turns both categories on, as --trace does; QT_LOGGING_RULES still decides over it.
void TraceToLog();

// A report that could not be saved; the text names the file and says what to do.
class EDiagnosticReportError : public std::runtime_error {
public:
    explicit EDiagnosticReportError(const QString& message);
};

// The report for a fault: Quillfern's and Qt's versions, the port's settings and the events
// kept, oldest first. Nothing else of the user's goes in.
QByteArray DiagnosticReport(const TComSettings& settings);
// Writes the report to the file, whole or not at all. Raises EDiagnosticReportError.
void WriteDiagnosticReport(const QString& path, const TComSettings& settings);
