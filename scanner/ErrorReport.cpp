/*
 * Passes error texts to one replaceable sink through the event loop, or to the log when no
 * application or sink exists.
 */
#include "scanner/ErrorReport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

namespace {
TErrorSink& Sink()
{
    static TErrorSink sink;
    return sink;
}
} // namespace

void SetErrorSink(TErrorSink sink)
{
    Sink() = std::move(sink);
}

void PostError(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !Sink()) {
        qWarning().noquote() << text;
        return;
    }
    QTimer::singleShot(0, app, [text] {
        // Checked again because the sink may have been replaced or emptied since the text was
        // queued.
        if (Sink()) {
            Sink()(text);
        } else {
            qWarning().noquote() << text;
        }
    });
}

QString ExceptionText(const std::exception& error)
{
    // Matches EComPortError, whose toStdString() stores the message as UTF-8.
    return QString::fromUtf8(error.what());
}
