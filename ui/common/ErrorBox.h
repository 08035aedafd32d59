#pragma once

// The program's one place that shows a failure to the user: a message box with the error's text,
// after which the program goes on. It does not block, so it is safe from inside a reply wait.

#include "scanner/ComPort.h"
#include "scanner/ErrorReport.h"

#include <QString>

void ShowError(const QString& text);

// A failure as the user sees it: a box with its text. A device that went away was reported when
// it went: what fails for it since is not shown again. The window hands the link's queue this
// for the failures of its jobs.
void ShowFailure(const std::exception& error);

// Qt carries no exception through its event loop: every handler of the program runs its body
// through this, so that a failure ends the handler and is shown.
template <typename F> void Guarded(F&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}
