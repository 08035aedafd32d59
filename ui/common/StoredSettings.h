#pragma once

// Where Quillfern keeps what it remembers between runs: the settings of the organisation and
// application "Quillfern", in the desktop's usual place.

#include <QSettings>

QSettings QuillfernSettings();
