// The check a load makes before it replays anything.
#pragma once

#include "files/pid_check.h"

// What a load checks a file against: the bound display, and no more pairs
// than a resume can go on with. Whatever else checks a file for this
// program (korvitus-pid, a screen's note) uses the same.
pid_limits pid_load_limits();

// For the load flow, after pid_open: the file is checked against the bound
// display; a damaged one is refused with an alert (false, input closed),
// a sound one is opened again at its first parameter line (true).
bool pid_load_check();
