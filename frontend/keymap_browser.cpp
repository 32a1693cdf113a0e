// The browser's key names as DOS delivers the keys, with the keys the
// browser itself needs left to it.
#include "frontend/keymap_browser.h"

namespace {

struct named_key {
  const char* name;
  pc_key key;
};
const named_key cursor_and_function_keys[] = {
    {"ArrowUp", PCK_UP}, {"ArrowDown", PCK_DOWN}, {"ArrowLeft", PCK_LEFT}, {"ArrowRight", PCK_RIGHT},
    {"Home", PCK_HOME},  {"End", PCK_END},        {"PageUp", PCK_PGUP},    {"PageDown", PCK_PGDN},
    {"Insert", PCK_INS}, {"Delete", PCK_DEL},     {"F1", PCK_F1},          {"F2", PCK_F2},
    {"F3", PCK_F3},      {"F4", PCK_F4},          {"F6", PCK_F6},          {"F7", PCK_F7},
    {"F8", PCK_F8},      {"F9", PCK_F9},          {"F10", PCK_F10},
};

// Ctrl with these letters manages the browser's tabs and windows, reloads
// the page or goes to the address bar.
bool browser_letter(char lower) {
  for (const char* p = "lnqrtw"; *p; ++p)
    if (*p == lower) return true;
  return false;
}

dos_key one(uint8_t c) {
  dos_key d;
  d.count = 1;
  d.code[0] = c;
  return d;
}

}  // namespace

dos_key keymap_browser(const std::string& key, const std::string& code, int mods) {
  const bool ctrl = mods & PCM_CTRL, shift = mods & PCM_SHIFT;
  // AltGr arrives as Ctrl and Alt on some systems: its character is a key
  // like any other. Other Alt and system-key combinations are the browser's.
  const bool alt_gr = (mods & PCM_ALT) && ctrl && key.size() == 1 && key[0] > ' ' && key[0] < 127;
  if (alt_gr) return keymap_char(static_cast<uint8_t>(key[0]), 0);
  if (mods & (PCM_ALT | PCM_META)) return dos_key{};
  if (key == "Enter") return one(ctrl ? 10 : 13);
  if (key == "Backspace") return one(ctrl ? 127 : 8);
  if (key == "Escape") return one(27);
  if (key == "Tab") {
    if (ctrl) return dos_key{};  // the next tab
    return shift ? keymap_special(PCK_BACKTAB, 0) : one(9);
  }
  for (const named_key& k : cursor_and_function_keys) {
    if (key != k.name) continue;
    if (ctrl && (k.key == PCK_PGUP || k.key == PCK_PGDN)) return dos_key{};  // the tab beside
    return keymap_special(k.key, mods & (PCM_SHIFT | PCM_CTRL));
  }
  if (!ctrl) {
    if (key.size() != 1) return dos_key{};  // F5, F11, F12, modifiers alone, dead keys, other scripts
    return keymap_char(static_cast<uint8_t>(key[0]), 0);
  }
  // Ctrl with a character: a letter by its place on the keyboard where the
  // layout has no Latin letters.
  char c = key.size() == 1 ? key[0] : 0;
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (!letter && code.size() == 4 && code.compare(0, 3, "Key") == 0) c = code[3];
  if (shift) return dos_key{};  // developer tools, a closed tab reopened
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    const char lower = static_cast<char>(c | 0x20);
    if (browser_letter(lower)) return dos_key{};
    return keymap_char(static_cast<uint8_t>(lower), PCM_CTRL);
  }
  if (c == '[' || c == '\\' || c == ']') return keymap_char(static_cast<uint8_t>(c), PCM_CTRL);
  return dos_key{};  // digits choose a tab, + - 0 = zoom
}
