// A key script: the keys of the headless front end, and the keys a link
// types into the web page. A key is delivered when the program waits for
// one (a waiting read, or the 64th empty query in a row with nothing
// drawn, written or sent between them), or, after {poll N}, as the answer
// of the N-th query; {screen FILE} is taken the first time the program
// waits before the key that follows it.
#pragma once
#include <string>

// What a query or a wait under the script gives besides a key code.
constexpr int SCRIPT_NO_KEY = -1;  // no key yet (a query only)
constexpr int SCRIPT_END = -2;     // the program waits and no key is left

// Loads the script (the escapes, {poll N} and {screen FILE}) and starts it.
void key_script_load(const std::string& text);
// One non-waiting query: a key code, SCRIPT_NO_KEY or SCRIPT_END.
int key_script_query();
// One waiting read: a key code or SCRIPT_END.
int key_script_wait();

// Writes the screen for one {screen FILE}; set by the front end.
extern void (*key_script_screen)(const std::string& file);
