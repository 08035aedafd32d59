/*
 * Hands each message to its base class; EScannerError stores it as UTF-8, so what() must be
 * decoded accordingly.
 */
#include "scanner/ScannerErrors.h"

EScannerError::EScannerError(const QString& message) : std::runtime_error(message.toStdString()) {}

EScannerLost::EScannerLost(const QString& message) : EComPortGone(message) {}

EScannerBusy::EScannerBusy()
    : EScannerError(QStringLiteral(
          "The scanner is busy with another exchange. Try again when it has answered."))
{
}
