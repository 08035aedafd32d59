#pragma once

// The Activity page's "Log on every page" choice, remembered between starts (off at first).

class QCheckBox;
class QWidget;

// The box, ticked as the user last left it; each change is remembered.
QCheckBox* MakeLogOnEveryPageBox(QWidget* parent);
