#pragma once

// The system's default beep, which is how an editor refuses input. Every beep of the program goes
// through here, so that tests can count them.
void DefaultBeep();
int BeepCount();
