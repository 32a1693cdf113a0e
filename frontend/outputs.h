// What every front end leaves behind: KORVITUS_TRANSCRIPT, KORVITUS_SCREEN
// and KORVITUS_STATS. An output that cannot be written is said once on
// standard error, and the run then ends with exit code 2 instead of 0 or 3.
#pragma once
#include <cstdint>
#include <string>
#include "frontend/png_file.h"
#include "machine/screen.h"

void outputs_open();                   // reads the variables, opens the transcript
void outputs_console_byte(uint8_t b);  // one console byte to the transcript
void outputs_power_off(int code);      // screen (codes 0, 1, 3) and stats
// The screen as it is now to `path` (a {screen FILE} of a key script).
void outputs_screen(const std::string& path);
// "korvitus: cannot write WHAT PATH: WHY" on standard error, once for each
// output; the run has failed its purpose.
void outputs_failed(const char* what, const std::string& path, const std::string& why);
// The exit code of a run: 2 in place of 0 or 3 after an output failed.
int outputs_exit_code(int code);
// Writes a whole output file: a regular file (or none) is replaced only by
// a complete new one (safe_write); a link, a pipe or a device that the user
// named (/dev/null, /dev/stdout) is written in place, and a pipe without a
// reader is refused instead of waited on. False, with why, on failure.
bool outputs_write_file(const std::string& path, const std::string& data, std::string& why);
// The first name korvitus-NNN.EXT (NNN from 001) of the current directory
// that nothing has; "" when all are taken.
std::string outputs_free_name(const char* ext);
