#pragma once

// The errors that the scanner link raises of its own; the serial port's are EComPortError.

#include "scanner/ComPort.h"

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

// The port came back after a hang-up with something else than the scanner on it. The user was
// told once; like a device that went away, every later command fails quietly.
class EScannerLost : public EComPortGone {
public:
    explicit EScannerLost(const QString& message);
};
