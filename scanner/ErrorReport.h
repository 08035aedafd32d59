#pragma once

// The program's error reporting from places that cannot raise to a handler: one sink for the
// user to see, the text of an error, and a guard for bodies that Qt calls.

#include <QString>

#include <exception>
#include <functional>

// The program's one way of telling the user that something failed outside a handler that could
// raise it (a fault in the receive handler, a deferred job). The window installs the sink; the
// report is posted to the event loop, so no message box ever opens inside a serial handler.
using TErrorSink = std::function<void(const QString& text)>;

void SetErrorSink(TErrorSink sink);
void PostError(const QString& text);

// The text of an error as the user reads it.
QString ExceptionText(const std::exception& error);

// Runs a handler body that Qt calls (a serial notification, a queued job): no error may unwind
// through Qt's signal delivery, so a failure is posted to the one error path instead.
template <typename F> void PostingErrors(F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        PostError(ExceptionText(error));
    }
}
