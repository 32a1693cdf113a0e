// Keys as DOS delivers them: characters as their codes, cursor and
// function keys as 0 followed by the scan code. Shared by the window and
// terminal front ends; neither the host key codes nor the escape sequences
// of terminals reach the machine.
#pragma once
#include <cstdint>
#include <string>

// The keys of the PC keyboard that have no character of their own.
enum pc_key {
  PCK_NONE,
  PCK_UP,
  PCK_DOWN,
  PCK_LEFT,
  PCK_RIGHT,
  PCK_HOME,
  PCK_END,
  PCK_PGUP,
  PCK_PGDN,
  PCK_INS,
  PCK_DEL,
  PCK_F1,
  PCK_F2,
  PCK_F3,
  PCK_F4,
  PCK_F5,
  PCK_F6,
  PCK_F7,
  PCK_F8,
  PCK_F9,
  PCK_F10,
  PCK_F11,
  PCK_F12,
  PCK_BACKTAB,  // Shift+Tab
};

// Modifier bits.
enum { PCM_SHIFT = 1, PCM_CTRL = 2, PCM_ALT = 4 };

// At most two bytes: a character code, or 0 and a scan code.
struct dos_key {
  int count = 0;
  uint8_t code[2] = {0, 0};
};

// A cursor or function key with its modifiers (Shift, Ctrl, Alt).
dos_key keymap_special(pc_key key, int mods);
// A character key: Ctrl+letter gives 1 to 26, Alt+letter or Alt+digit 0
// and its scan code, anything else the character itself (ASCII only).
dos_key keymap_char(int ch, int mods);

// Bytes read from a terminal in raw mode, turned into DOS key codes. An
// Esc that may begin a sequence is held back until more bytes come or
// keymap_term_flush says none will.
struct term_keys {
  std::string pending;  // bytes of an unfinished escape sequence
};
// Appends the DOS codes of the complete keys in `bytes` to `out`.
void keymap_term_feed(term_keys& tk, const char* bytes, int n, std::string& out);
// No more bytes came soon after an Esc: what is held back is plain keys.
void keymap_term_flush(term_keys& tk, std::string& out);
// True when bytes are held back waiting for the rest of a sequence.
inline bool keymap_term_waiting(const term_keys& tk) { return !tk.pending.empty(); }
