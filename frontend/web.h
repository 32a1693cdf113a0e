// The web front end (the browser, built with Emscripten): the display on
// the page's canvas, keys typed on it or by a link's key script, the bell
// as a Web Audio tone. The program runs on the page's main thread; where
// it would wait (a key read, the pace, a slice of computing done), its
// stack is unwound and the browser runs until it goes on (ASYNCIFY).
#pragma once
#include <string>

// The key script a link types before the visitor's own keys (empty: none).
void web_set_script(const std::string& script);
// Binds the web front end to the machine; it always starts.
bool web_begin(std::string& why);
