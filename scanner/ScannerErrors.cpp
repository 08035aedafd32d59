#include "scanner/ScannerErrors.h"

EScannerError::EScannerError(const QString& message) : std::runtime_error(message.toStdString()) {}

EScannerBusy::EScannerBusy()
    : EScannerError(QStringLiteral(
          "The scanner is busy with another exchange. Try again when it has answered."))
{
}
