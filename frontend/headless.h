// The headless front end: keys from a key script, nothing shown.
#pragma once
#include <string>

// Loads the key script (the escapes, {poll N} and {screen FILE} of the
// script language) and binds the headless front end to the machine.
void headless_begin(const std::string& script);
// Every byte that reached the console so far (also kept when no
// KORVITUS_TRANSCRIPT is set), for in-process tests.
const std::string& headless_transcript();
void headless_transcript_clear();
