#pragma once

// The errors that the scanner link raises of its own; the serial port's are EComPortError.

#include <QString>

#include <stdexcept>

// A reply that the link cannot read where it must ("SI", "VR").
class EScannerError : public std::runtime_error {
public:
    explicit EScannerError(const QString& message);
};

// An operation started while another one waits for the scanner.
class EScannerBusy : public EScannerError {
public:
    EScannerBusy();
};
