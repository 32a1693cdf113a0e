// Keys of a web page turned into DOS codes: the names a browser gives its
// key events (KeyboardEvent.key and .code) and the modifiers held.
#pragma once
#include <string>
#include "frontend/keymap.h"

// Modifier bits as the page passes them (PCM_SHIFT, PCM_CTRL, PCM_ALT and
// this one for the system key).
constexpr int PCM_META = 8;

// The DOS codes of a key pressed in the page; count 0 when the key has
// none or belongs to the browser (reload, full screen, developer tools,
// tabs and windows, the address bar, zoom, Alt and system-key
// combinations), which then keeps it.
dos_key keymap_browser(const std::string& key, const std::string& code, int mods);
