// The PC keyboard's codes as interrupt 16h hands them to DOS, and the
// escape sequences of terminals turned into them.
#include "frontend/keymap.h"
#include <cstdlib>
#include <cstring>

namespace {

// Scan codes of the extended keys: plain, with Ctrl, with Alt (Shift
// changes only the function keys).
struct scan_row {
  uint8_t plain, ctrl, alt;
};
const scan_row cursor_scan[] = {
    {0x48, 0x8D, 0x98},  // Up
    {0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x77, 0x97},  // Home
    {0x4F, 0x75, 0x9F},  // End
    {0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
};

// Alt+letter: the scan code of the letter's key.
const uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

dos_key one(uint8_t c) {
  dos_key k;
  k.count = 1;
  k.code[0] = c;
  return k;
}

dos_key extended(uint8_t scan) {
  dos_key k;
  k.count = 2;
  k.code[0] = 0;
  k.code[1] = scan;
  return k;
}

void append(std::string& out, const dos_key& k) {
  for (int i = 0; i < k.count; ++i) out.push_back(static_cast<char>(k.code[i]));
}

// The modifier parameter of a CSI sequence (1 + Shift 1, Alt 2, Ctrl 4).
int csi_mods(int param) {
  if (param < 2) return 0;
  int m = param - 1, mods = 0;
  if (m & 1) mods |= PCM_SHIFT;
  if (m & 2) mods |= PCM_ALT;
  if (m & 4) mods |= PCM_CTRL;
  return mods;
}

pc_key tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return PCK_HOME;
    case 2: return PCK_INS;
    case 3: return PCK_DEL;
    case 4:
    case 8: return PCK_END;
    case 5: return PCK_PGUP;
    case 6: return PCK_PGDN;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<pc_key>(PCK_F1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<pc_key>(PCK_F6 + n - 17);
    case 23: return PCK_F11;
    case 24: return PCK_F12;
    default: return PCK_NONE;
  }
}

pc_key final_key(char f) {
  switch (f) {
    case 'A': return PCK_UP;
    case 'B': return PCK_DOWN;
    case 'C': return PCK_RIGHT;
    case 'D': return PCK_LEFT;
    case 'H': return PCK_HOME;
    case 'F': return PCK_END;
    case 'P': return PCK_F1;
    case 'Q': return PCK_F2;
    case 'R': return PCK_F3;
    case 'S': return PCK_F4;
    case 'Z': return PCK_BACKTAB;
    default: return PCK_NONE;
  }
}

// One byte that is not part of an escape sequence.
void plain_byte(uint8_t b, std::string& out) {
  if (b == 0x7F)
    out.push_back(8);  // the Backspace key of terminals
  else if (b >= 0x80 || b == 0)
    return;  // UTF-8 beyond ASCII, Ctrl+Space
  else
    out.push_back(static_cast<char>(b));
}

// Length of the escape sequence at s (s[0] is Esc): 0 when it is not
// complete yet, and the key it stands for in `k`.
size_t parse_escape(const std::string& s, size_t at, dos_key& k) {
  size_t n = s.size() - at;
  if (n < 2) return 0;
  char c = s[at + 1];
  if (c != '[' && c != 'O') {
    if (c == 0x1B) return 0;  // Esc Esc: the first is a key of its own (handled by the caller)
    k = keymap_char(static_cast<uint8_t>(c), PCM_ALT);
    if (!k.count) {
      k = one(27);
      return 1;  // the Esc alone; the byte after it is read again
    }
    return 2;
  }
  // The Linux console sends F1 to F5 as Esc [ [ A to Esc [ [ E.
  if (c == '[' && n >= 3 && s[at + 2] == '[') {
    if (n < 4) return 0;
    char f = s[at + 3];
    k = (f >= 'A' && f <= 'E') ? keymap_special(static_cast<pc_key>(PCK_F1 + f - 'A'), 0) : dos_key{};
    return 4;
  }
  int params[4] = {0, 0, 0, 0}, np = 0;
  size_t i = at + 2;
  for (; i < s.size(); ++i) {
    char d = s[i];
    if (d >= '0' && d <= '9') {
      if (np == 0) np = 1;
      if (np <= 4) params[np - 1] = params[np - 1] * 10 + (d - '0');
    } else if (d == ';') {
      if (np == 0) np = 1;
      ++np;
    } else if (d >= 0x40 && d <= 0x7E) {
      break;
    } else if (d < 0x20 || d > 0x7E) {
      k = dos_key{};  // not a sequence after all: drop what was read
      return i - at;
    }
  }
  if (i >= s.size()) return 0;
  char f = s[i];
  int mods = csi_mods(params[1]);
  if (c == 'O' && np == 1 && params[0] >= 2) mods = csi_mods(params[0]);  // Esc O 5 P and kin
  pc_key key = f == '~' ? tilde_key(params[0]) : final_key(f);
  k = key == PCK_NONE ? dos_key{} : keymap_special(key, mods);
  return i + 1 - at;
}

}  // namespace

dos_key keymap_special(pc_key key, int mods) {
  if (key == PCK_NONE) return dos_key{};
  if (key == PCK_BACKTAB) return extended(0x0F);
  if (key >= PCK_F1 && key <= PCK_F10) {
    int i = key - PCK_F1;
    if (mods & PCM_ALT) return extended(static_cast<uint8_t>(0x68 + i));
    if (mods & PCM_CTRL) return extended(static_cast<uint8_t>(0x5E + i));
    if (mods & PCM_SHIFT) return extended(static_cast<uint8_t>(0x54 + i));
    return extended(static_cast<uint8_t>(0x3B + i));
  }
  if (key == PCK_F11 || key == PCK_F12) {
    int i = key - PCK_F11;
    if (mods & PCM_ALT) return extended(static_cast<uint8_t>(0x8B + i));
    if (mods & PCM_CTRL) return extended(static_cast<uint8_t>(0x89 + i));
    if (mods & PCM_SHIFT) return extended(static_cast<uint8_t>(0x87 + i));
    return extended(static_cast<uint8_t>(0x85 + i));
  }
  const scan_row& r = cursor_scan[key - PCK_UP];
  if (mods & PCM_ALT) return extended(r.alt);
  if (mods & PCM_CTRL) return extended(r.ctrl);
  return extended(r.plain);
}

dos_key keymap_char(int ch, int mods) {
  if (ch <= 0 || ch > 0x7F) return dos_key{};
  int lower = (ch >= 'A' && ch <= 'Z') ? ch - 'A' + 'a' : ch;
  if (mods & PCM_ALT) {
    if (lower >= 'a' && lower <= 'z') return extended(letter_scan[lower - 'a']);
    if (ch >= '1' && ch <= '9') return extended(static_cast<uint8_t>(0x78 + ch - '1'));
    if (ch == '0') return extended(0x81);
    if (ch == '-') return extended(0x82);
    if (ch == '=') return extended(0x83);
    return dos_key{};
  }
  if (mods & PCM_CTRL) {
    if (lower >= 'a' && lower <= 'z') return one(static_cast<uint8_t>(lower - 'a' + 1));
    switch (ch) {
      case '[': return one(27);
      case '\\': return one(28);
      case ']': return one(29);
      case '6':
      case '^': return one(30);
      case '-':
      case '_': return one(31);
      default: return dos_key{};
    }
  }
  return one(static_cast<uint8_t>(ch));
}

void keymap_term_feed(term_keys& tk, const char* bytes, int n, std::string& out) {
  tk.pending.append(bytes, static_cast<size_t>(n));
  std::string& s = tk.pending;
  size_t at = 0;
  while (at < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[at]);
    if (b != 0x1B) {
      plain_byte(b, out);
      ++at;
      continue;
    }
    if (at + 1 < s.size() && s[at + 1] == 0x1B) {  // Esc Esc: one Esc key, then look again
      out.push_back(27);
      ++at;
      continue;
    }
    dos_key k;
    size_t len = parse_escape(s, at, k);
    if (len == 0) break;  // the rest of the sequence is still to come
    append(out, k);
    at += len;
  }
  s.erase(0, at);
}

void keymap_term_flush(term_keys& tk, std::string& out) {
  while (!tk.pending.empty()) {
    // The held-back Esc was a key of its own; what followed it is read anew.
    out.push_back(27);
    std::string rest = tk.pending.substr(1);
    tk.pending.clear();
    keymap_term_feed(tk, rest.data(), static_cast<int>(rest.size()), out);
  }
}
