// The check a load makes before it replays anything.
#pragma once

// For the load flow, after pid_open: the file is checked against the bound
// display; a damaged one is refused with an alert (false, input closed),
// a sound one is opened again at its first parameter line (true).
bool pid_load_check();
