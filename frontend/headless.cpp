// The headless front end: keys come from a key script, nothing is shown.
// A key is delivered when the program waits for one (a waiting read, or the
// 64th empty query in a row with nothing drawn, written or sent between
// them), or, after {poll N}, as the answer of the N-th query.
#include "frontend/headless.h"
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

namespace {

struct script_key {
  int code;                          // -1: the end of the script
  long poll;                         // 0: deliver when the program waits
  std::vector<std::string> screens;  // written when the program first waits before this key
};

std::vector<script_key> keys;
size_t next_key;
long queries_since_delivery;
int empty_run;
bool waited;
std::string transcript;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void parse(const std::string& s) {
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
    add((unsigned char)c);
  }
  pending.code = -1;
  keys.push_back(pending);
}

// The program waits for a key: the screens asked for before it are taken
// once, then the key is given, or the script is exhausted.
void take_screens() {
  if (waited) return;
  waited = true;
  for (const std::string& f : keys[next_key].screens) outputs_screen(f);
}

int deliver() {
  const script_key& k = keys[next_key];
  if (k.code < 0) {
    std::fprintf(stderr, "korvitus: key script exhausted\n");
    std::fflush(stderr);
    machine_power_off(3);
  }
  ++next_key;
  queries_since_delivery = 0;
  empty_run = 0;
  waited = false;
  machine_active = false;
  return k.code;
}

int query() {
  if (pace_due()) pace_rest_plain();  // only when KORVITUS_SPEED is set
  ++queries_since_delivery;
  if (machine_active) {
    machine_active = false;
    empty_run = 0;
  }
  if (empty_run < 64) ++empty_run;
  const script_key& k = keys[next_key];
  bool waiting = empty_run >= 64;
  if (waiting) take_screens();
  if (k.poll) return queries_since_delivery >= k.poll ? deliver() : -1;
  return waiting ? deliver() : -1;
}

int wait_key() {
  take_screens();
  return deliver();
}

void bell() {}

void console_byte(uint8_t b) {
  transcript.push_back(char(b));
  outputs_console_byte(b);
}

const frontend_link headless_link = {query, wait_key, bell, console_byte, outputs_power_off};

}  // namespace

void headless_begin(const std::string& script) {
  parse(script);
  next_key = 0;
  queries_since_delivery = 0;
  empty_run = 0;
  waited = false;
  transcript.clear();
  frontend = &headless_link;
}

const std::string& headless_transcript() { return transcript; }
void headless_transcript_clear() { transcript.clear(); }
