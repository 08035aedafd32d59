#pragma once

#include <QString>

#include <functional>

// The program's one way of telling the user that something failed outside a handler that could
// raise it (a fault in the receive handler, a deferred job). The window installs the sink; the
// report is posted to the event loop, so no message box ever opens inside a serial handler.
using TErrorSink = std::function<void(const QString& text)>;

void SetErrorSink(TErrorSink sink);
void PostError(const QString& text);
