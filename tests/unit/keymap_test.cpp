// Keys as the machine receives them: the PC's codes for the keys without
// characters, the terminal's escape sequences, and the window's SDL keys.
#include "frontend/keymap.h"
#include <gtest/gtest.h>
#include <string>
#include "frontend/interactive.h"
#ifdef KORVITUS_HAVE_WINDOW
#include <SDL.h>
#include "frontend/window.h"
#endif

namespace {

// Gives a key's bytes as a string, so that one comparison covers both count and content and a
// failure prints them. A count of 0 gives "", which is how the tables below write that no key
// comes. A count out of range gives text that no table expects, instead of a read past the end of
// the code array.
std::string codes(const dos_key& k) {
  // A key has at most two bytes; a count beyond them is a fault to show.
  if (k.count < 0 || k.count > 2) return "count " + std::to_string(k.count);
  // Built from a pointer range, since an extended key starts with a zero byte at which a C string
  // would end.
  return std::string(k.code, k.code + k.count);
}
// The two bytes of an extended key: ext(0x48) is 00 48. The zero is made by count and character,
// because the literal "\0" would convert to an empty string. Codes above 0x7F, such as 0x84, keep
// their bit pattern in the cast.
std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct special_case {
  pc_key key;
  int mods;
  int scan;
};

TEST(Keymap, CursorAndFunctionKeysAreZeroAndTheirScanCode) {
  // A modifier changes the code of some keys only: Shift+Up stays 0x48, while F1 goes from 0x3B to
  // 0x54 with Shift. F11 does not follow on from F10 either: 0x44 is followed by 0x85, so the
  // codes cannot be reckoned from the key number alone.
  const special_case cases[] = {
      {PCK_UP, 0, 0x48},          {PCK_DOWN, 0, 0x50},        {PCK_LEFT, 0, 0x4B},        {PCK_RIGHT, 0, 0x4D},
      {PCK_HOME, 0, 0x47},        {PCK_END, 0, 0x4F},         {PCK_PGUP, 0, 0x49},        {PCK_PGDN, 0, 0x51},
      {PCK_INS, 0, 0x52},         {PCK_DEL, 0, 0x53},         {PCK_LEFT, PCM_CTRL, 0x73}, {PCK_RIGHT, PCM_CTRL, 0x74},
      {PCK_HOME, PCM_CTRL, 0x77}, {PCK_END, PCM_CTRL, 0x75},  {PCK_PGUP, PCM_CTRL, 0x84}, {PCK_PGDN, PCM_CTRL, 0x76},
      {PCK_UP, PCM_ALT, 0x98},    {PCK_UP, PCM_SHIFT, 0x48},  {PCK_F1, 0, 0x3B},          {PCK_F10, 0, 0x44},
      {PCK_F1, PCM_SHIFT, 0x54},  {PCK_F10, PCM_CTRL, 0x67},  {PCK_F2, PCM_ALT, 0x69},    {PCK_F11, 0, 0x85},
      {PCK_F12, 0, 0x86},         {PCK_F12, PCM_SHIFT, 0x88}, {PCK_F11, PCM_ALT, 0x8B},   {PCK_BACKTAB, 0, 0x0F},
  };
  for (const special_case& c : cases)
    EXPECT_EQ(codes(keymap_special(c.key, c.mods)), ext(c.scan)) << "key " << c.key << " mods " << c.mods;
  EXPECT_EQ(keymap_special(PCK_NONE, 0).count, 0);
}

// An empty expect means that the character gives no key at all. It is a std::string so that values
// from ext keep their leading zero.
struct char_case {
  int ch, mods;
  std::string expect;
};

TEST(Keymap, CharactersCtrlLettersAndAltKeys) {
  // Ctrl keeps the low five bits, whatever the case of the letter: 'Z' is 0x5A and gives 0x1A, '['
  // is 0x5B and gives 0x1B. Alt gives the zero byte and a code by the key's place on the keyboard,
  // so 'a' and 'q' are not in alphabetical order. Character 0 and those beyond ASCII give nothing.
  const char_case cases[] = {
      {'a', 0, "a"},
      {'Z', 0, "Z"},
      {'~', 0, "~"},
      {'a', PCM_CTRL, "\x01"},
      {'Z', PCM_CTRL, "\x1A"},
      {'[', PCM_CTRL, "\x1B"},
      {'a', PCM_ALT, ext(0x1E)},
      {'Z', PCM_ALT, ext(0x2C)},
      {'q', PCM_ALT, ext(0x10)},
      {'1', PCM_ALT, ext(0x78)},
      {'0', PCM_ALT, ext(0x81)},
      {'/', PCM_ALT, ""},
      {'1', PCM_CTRL, ""},
      {0xE9, 0, ""},
      {0, 0, ""},
  };
  for (const char_case& c : cases)
    EXPECT_EQ(codes(keymap_char(c.ch, c.mods)), c.expect) << "char " << c.ch << " mods " << c.mods;
}

// Decodes the bytes as one read with a new decoder, then flushes it, so an Esc still held at the
// end comes out as a key. No case can be affected by what an earlier one left behind.
std::string feed(const std::string& bytes) {
  term_keys tk;
  std::string out;
  keymap_term_feed(tk, bytes.data(), static_cast<int>(bytes.size()), out);
  keymap_term_flush(tk, out);
  return out;
}

// The input is a std::string because the Ctrl+Space case holds a zero byte, which must reach the
// decoder as input.
struct term_case {
  const char* name;
  std::string bytes, expect;
};

TEST(Keymap, TerminalSequencesBecomeDosCodes) {
  // Several spellings lead to one key: Home is both Esc [ H and Esc [ 1 ~. The number after a
  // semicolon is one more than the modifier bits, so 2 is Shift and 5 is Ctrl: Esc [ 1 ; 5 C is
  // Ctrl+Right, 0x74.
  const term_case cases[] = {
      {"letters", "abc", "abc"},
      {"Enter", "\r", "\r"},
      {"Backspace sends DEL", "\x7F", "\b"},
      {"Ctrl+H", "\b", "\b"},
      {"Ctrl+A", "\x01", "\x01"},
      {"Tab", "\t", "\t"},
      {"arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", ext(0x48) + ext(0x50) + ext(0x4D) + ext(0x4B)},
      {"application cursor keys", "\x1BOA", ext(0x48)},
      {"Home End", "\x1B[H\x1B[F\x1B[1~\x1B[4~", ext(0x47) + ext(0x4F) + ext(0x47) + ext(0x4F)},
      {"Ins Del PgUp PgDn", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~", ext(0x52) + ext(0x53) + ext(0x49) + ext(0x51)},
      {"F1 to F4", "\x1BOP\x1BOQ\x1BOR\x1BOS", ext(0x3B) + ext(0x3C) + ext(0x3D) + ext(0x3E)},
      {"F5 F10 F12", "\x1B[15~\x1B[21~\x1B[24~", ext(0x3F) + ext(0x44) + ext(0x86)},
      {"Linux console F1", "\x1B[[A", ext(0x3B)},
      {"Ctrl+Right", "\x1B[1;5C", ext(0x74)},
      {"Shift+F1", "\x1B[1;2P", ext(0x54)},
      {"Shift+Tab", "\x1B[Z", ext(0x0F)},
      {"Alt+x", "\x1Bx", ext(0x2D)},
      {"Esc alone", "\x1B", "\x1B"},
      {"Esc Esc", "\x1B\x1B", "\x1B\x1B"},
      {"Esc then an arrow", "\x1B\x1B[A", "\x1B" + ext(0x48)},
      {"unknown sequence dropped", "\x1B[99~a", "a"},
      {"UTF-8 beyond ASCII dropped", "\xC3\xA9x", "x"},
      {"Ctrl+Space dropped", std::string(1, '\0') + "y", "y"},
  };
  for (const term_case& c : cases) EXPECT_EQ(feed(c.bytes), c.expect) << c.name;
}

TEST(Keymap, ASequenceSplitAcrossReadsIsHeldUntilComplete) {
  term_keys tk;
  std::string out;
  // Four bytes: the x comes out at once, and Esc, [ and 1 are held, as they may still become
  // several different keys.
  keymap_term_feed(tk, "x\x1B[1", 4, out);
  EXPECT_EQ(out, "x");
  EXPECT_TRUE(keymap_term_waiting(tk));
  // With the held bytes this makes Esc [ 1 ; 5 D, which is Ctrl+Left. Had the first part been
  // given up, these three would come out as typed characters.
  keymap_term_feed(tk, ";5D", 3, out);
  EXPECT_EQ(out, "x" + ext(0x73));
  EXPECT_FALSE(keymap_term_waiting(tk));
}

TEST(Keymap, AnEscWithNothingAfterItIsAKeyOnceNoMoreComes) {
  term_keys tk;
  std::string out;
  keymap_term_feed(tk, "\x1B", 1, out);
  // Feeding alone cannot tell the Esc key from the start of a sequence, so the byte waits for the
  // flush.
  EXPECT_EQ(out, "");
  keymap_term_flush(tk, out);
  EXPECT_EQ(out, "\x1B");
  // An unfinished sequence: its Esc is a key and the rest is read anew.
  out.clear();
  // The same decoder goes on, so this also relies on the first flush having left nothing held.
  keymap_term_feed(tk, "\x1B[", 2, out);
  keymap_term_flush(tk, out);
  EXPECT_EQ(out, "\x1B[");
}

TEST(Keymap, AFullKeyBufferKeepsExtendedKeysWhole) {
  key_queue q;
  // One place is left free, which a two-byte key must not take half of: a lone zero byte would
  // make the next key be read as its scan code.
  q.push(std::string(key_queue::capacity - 1, 'a'));
  q.push(ext(0x48));  // does not fit whole: lost
  q.push("b");
  ASSERT_EQ(q.codes.size(), key_queue::capacity);
  EXPECT_EQ(q.codes.back(), 'b');
  q.push("c");
  EXPECT_EQ(q.codes.size(), key_queue::capacity);
}

#ifdef KORVITUS_HAVE_WINDOW
// key is an SDL key code and mod a mask of KMOD bits. An empty expect means that no code comes
// from the key press itself.
struct sdl_case {
  const char* name;
  int key, mod;
  std::string expect;
};

TEST(Keymap, WindowKeysAsDosDeliversThem) {
  // Shift lifts a function key off the window: F8 alone gives nothing, with Shift it gives 0x54 +
  // 7 = 0x5B. Num Lock does not count as such a modifier, so F12 stays the window's with it on. On
  // the keypad it does decide: 8 is Up without it and text with it.
  const sdl_case cases[] = {
      {"Enter", SDLK_RETURN, 0, "\r"},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NUM, "\r"},
      {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL, "\n"},
      {"Backspace", SDLK_BACKSPACE, 0, "\b"},
      {"Esc", SDLK_ESCAPE, 0, "\x1B"},
      {"Tab", SDLK_TAB, 0, "\t"},
      {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, ext(0x0F)},
      {"Ctrl+A", SDLK_a, KMOD_LCTRL, "\x01"},
      {"Ctrl+Z", SDLK_z, KMOD_RCTRL, "\x1A"},
      {"Alt+E", SDLK_e, KMOD_LALT, ext(0x12)},
      {"AltGr+e comes as text", SDLK_e, KMOD_RALT, ""},
      {"a plain letter comes as text", SDLK_a, 0, ""},
      {"Up", SDLK_UP, 0, ext(0x48)},
      {"Ctrl+Left", SDLK_LEFT, KMOD_LCTRL, ext(0x73)},
      {"Del", SDLK_DELETE, 0, ext(0x53)},
      {"F1", SDLK_F1, 0, ext(0x3B)},
      {"F7", SDLK_F7, 0, ext(0x41)},
      {"F8 is the window's", SDLK_F8, 0, ""},
      {"Shift+F8 is the machine's", SDLK_F8, KMOD_LSHIFT, ext(0x5B)},
      {"F9 is the window's", SDLK_F9, 0, ""},
      {"F12 is the window's", SDLK_F12, KMOD_NUM, ""},
      {"Shift+F9 is the machine's", SDLK_F9, KMOD_LSHIFT, ext(0x5C)},
      {"keypad 8 without Num Lock", SDLK_KP_8, 0, ext(0x48)},
      {"keypad 8 with Num Lock comes as text", SDLK_KP_8, KMOD_NUM, ""},
      {"keypad 0 without Num Lock", SDLK_KP_0, 0, ext(0x52)},
  };
  for (const sdl_case& c : cases) EXPECT_EQ(codes(window_key_codes(c.key, c.mod)), c.expect) << c.name;
}
#endif

}  // namespace
