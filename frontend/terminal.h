// The terminal front end (libchafa): the display drawn in the terminal,
// sixel or kitty graphics where the terminal has them, block symbols in
// 24-bit colour otherwise; keys read raw. Built when libchafa is found
// (KORVITUS_HAVE_TERMINAL).
#pragma once
#include <string>

// Puts the terminal in raw mode on the alternate screen and binds the front
// end; false, with the reason, when standard input and output are not both
// terminals. The terminal is put back on every way out: power-off, exit,
// Ctrl+C, SIGTERM, SIGHUP and fatal signals.
bool terminal_begin(std::string& why);
