// Keys of the web page as the machine receives them, and the keys the
// browser keeps for itself.
#include "frontend/keymap_browser.h"
#include <gtest/gtest.h>
#include <string>

namespace {

std::string codes(const dos_key& k) {
  return std::string(reinterpret_cast<const char*>(k.code), static_cast<size_t>(k.count));
}
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct browser_case {
  const char* key;
  const char* code;
  int mods;
  std::string expect;  // "" : the browser keeps the key
};

TEST(KeymapBrowser, KeysAsDosDeliversThem) {
  const browser_case cases[] = {
      {"a", "KeyA", 0, "a"},
      {"A", "KeyA", PCM_SHIFT, "A"},
      {" ", "Space", 0, " "},
      {"~", "Backquote", PCM_SHIFT, "~"},
      {"Enter", "Enter", 0, "\r"},
      {"Enter", "NumpadEnter", 0, "\r"},
      {"Enter", "Enter", PCM_CTRL, "\n"},
      {"Backspace", "Backspace", 0, "\b"},
      {"Backspace", "Backspace", PCM_CTRL, "\x7F"},
      {"Escape", "Escape", 0, "\x1B"},
      {"Tab", "Tab", 0, "\t"},
      {"Tab", "Tab", PCM_SHIFT, ext(0x0F)},
      {"ArrowUp", "ArrowUp", 0, ext(0x48)},
      {"ArrowLeft", "Numpad4", 0, ext(0x4B)},
      {"ArrowRight", "ArrowRight", PCM_CTRL, ext(0x74)},
      {"Home", "Home", 0, ext(0x47)},
      {"PageDown", "PageDown", 0, ext(0x51)},
      {"Delete", "Delete", 0, ext(0x53)},
      {"F1", "F1", 0, ext(0x3B)},
      {"F1", "F1", PCM_SHIFT, ext(0x54)},
      {"F10", "F10", 0, ext(0x44)},
      {"F10", "F10", PCM_CTRL, ext(0x67)},
      {"c", "KeyC", PCM_CTRL, "\x03"},
      {"Z", "KeyZ", PCM_CTRL, "\x1A"},
      {"[", "BracketLeft", PCM_CTRL, "\x1B"},
      {"\xD1\x81", "KeyC", PCM_CTRL, "\x03"},  // a Cyrillic layout: the letter's place
      {"@", "KeyQ", PCM_CTRL | PCM_ALT, "@"},  // AltGr
  };
  for (const browser_case& c : cases)
    EXPECT_EQ(codes(keymap_browser(c.key, c.code, c.mods)), c.expect) << c.key << " " << c.code << " " << c.mods;
}

TEST(KeymapBrowser, TheBrowsersOwnKeysAndKeysWithoutCodesAreLeftAlone) {
  const browser_case cases[] = {
      {"F5", "F5", 0, ""},  // reload
      {"F5", "F5", PCM_CTRL, ""},
      {"F11", "F11", 0, ""},        // full screen
      {"F12", "F12", 0, ""},        // developer tools
      {"w", "KeyW", PCM_CTRL, ""},  // close the tab
      {"t", "KeyT", PCM_CTRL, ""},
      {"n", "KeyN", PCM_CTRL, ""},
      {"q", "KeyQ", PCM_CTRL, ""},
      {"r", "KeyR", PCM_CTRL, ""},
      {"l", "KeyL", PCM_CTRL, ""},
      {"\xD1\x86", "KeyW", PCM_CTRL, ""},       // Ctrl+W on a Cyrillic layout
      {"I", "KeyI", PCM_CTRL | PCM_SHIFT, ""},  // developer tools
      {"Tab", "Tab", PCM_CTRL, ""},             // the next tab
      {"PageUp", "PageUp", PCM_CTRL, ""},
      {"1", "Digit1", PCM_CTRL, ""},  // the first tab
      {"-", "Minus", PCM_CTRL, ""},   // zoom
      {"0", "Digit0", PCM_CTRL, ""},
      {"ArrowLeft", "ArrowLeft", PCM_ALT, ""},  // back
      {"f", "KeyF", PCM_ALT, ""},               // the browser's menu
      {"a", "KeyA", PCM_META, ""},
      {"Shift", "ShiftLeft", PCM_SHIFT, ""},
      {"Control", "ControlLeft", PCM_CTRL, ""},
      {"Dead", "Quote", 0, ""},
      {"\xC3\xA9", "Digit2", 0, ""},  // beyond ASCII: no DOS code here
      {"Unidentified", "", 0, ""},
  };
  for (const browser_case& c : cases)
    EXPECT_EQ(keymap_browser(c.key, c.code, c.mods).count, 0) << c.key << " " << c.code << " " << c.mods;
}

}  // namespace
