// The key script's language and its delivery rules, shared by the headless
// front end and the links of the web page.
#include "frontend/key_script.h"
#include <cstdlib>
#include <vector>
#include "frontend/idle.h"
#include "machine/machine.h"

void (*key_script_screen)(const std::string& file);

namespace {

struct script_key {
  int code;                          // -1: the end of the script
  long poll;                         // 0: deliver when the program waits
  std::vector<std::string> screens;  // written when the program first waits before this key
};

// The script and where its delivery stands.
struct script_state {
  std::vector<script_key> keys;
  size_t next_key = 0;
  long queries_since_delivery = 0;
  idle_watch idle;      // whether the program waits for a key
  bool waited = false;  // the screens before next_key were taken
};

script_state script;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void parse(const std::string& s) {
  std::vector<script_key>& keys = script.keys;
  keys.clear();
  script_key pending{0, 0, {}};
  auto add = [&](int code) {
    pending.code = code;
    keys.push_back(pending);
    pending = script_key{0, 0, {}};
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n' || c == '\r') continue;
    if (c == '\\' && i + 1 < s.size()) {
      char e = s[++i];
      switch (e) {
        case 'r': add(13); break;
        case 'n': add(10); break;
        case 'e': add(27); break;
        case 'b': add(8); break;
        case 't': add(9); break;
        case '\\': add('\\'); break;
        case '{': add('{'); break;
        case 'x':
          if (i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            add(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
            break;
          }
          add('\\');
          --i;
          break;
        default:
          add('\\');
          --i;
          break;
      }
      continue;
    }
    if (c == '{') {
      size_t end = s.find('}', i);
      std::string cmd = end == std::string::npos ? "" : s.substr(i + 1, end - i - 1);
      if (cmd.rfind("poll ", 0) == 0) {
        long n = std::strtol(cmd.c_str() + 5, nullptr, 10);
        if (n >= 1) {
          pending.poll = n;
          i = end;
          continue;
        }
      } else if (cmd.rfind("screen ", 0) == 0 && cmd.size() > 7) {
        pending.screens.push_back(cmd.substr(7));
        i = end;
        continue;
      }
    }
    add(static_cast<unsigned char>(c));
  }
  pending.code = -1;
  keys.push_back(pending);
}

// The program waits for a key: the screens asked for before it are taken
// once.
void take_screens() {
  if (script.waited) return;
  script.waited = true;
  for (const std::string& f : script.keys[script.next_key].screens)
    if (key_script_screen) key_script_screen(f);
}

// The key is given, or the script is at its end (and stays there).
int deliver() {
  const script_key& k = script.keys[script.next_key];
  if (k.code < 0) return SCRIPT_END;
  ++script.next_key;
  script.queries_since_delivery = 0;
  script.idle.key_given();
  script.waited = false;
  machine_active = false;
  return k.code;
}

}  // namespace

void key_script_load(const std::string& text) {
  script = script_state{};
  parse(text);
}

int key_script_query() {
  ++script.queries_since_delivery;
  const bool waiting = script.idle.empty_query();
  const script_key& k = script.keys[script.next_key];
  if (waiting) take_screens();
  if (k.poll) return script.queries_since_delivery >= k.poll ? deliver() : SCRIPT_NO_KEY;
  return waiting ? deliver() : SCRIPT_NO_KEY;
}

int key_script_wait() {
  take_screens();
  return deliver();
}
