// The headless front end: keys from a key script, nothing shown.
#pragma once
#include <string>

// Loads the key script (the escapes, {poll N} and {screen FILE} of the
// script language) and binds the headless front end to the machine.
void headless_begin(const std::string& script);
// Ctrl+C, SIGTERM and SIGHUP end the run as a key would at the next query:
// a picture in the making is written, interrupted, and the process ends
// with 128 + the signal (for the program, not for in-process tests).
void headless_catch_signals();
// Every byte that reached the console so far (also kept when no
// KORVITUS_TRANSCRIPT is set), for in-process tests.
const std::string& headless_transcript();
void headless_transcript_clear();
