// The headless front end: keys come from a key script, nothing is shown.
// When the script is used up and the program waits for another key, the
// process ends with exit code 3.
#include "frontend/headless.h"
#include <cstdio>
#include "frontend/key_script.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

namespace {

std::string transcript;

int given(int code) {
  if (code == SCRIPT_END) {
    std::fprintf(stderr, "korvitus: key script exhausted\n");
    std::fflush(stderr);
    machine_power_off(3);
  }
  return code;
}

int query() {
  if (pace_due()) pace_rest_plain();  // only when KORVITUS_SPEED is set
  return given(key_script_query());
}

int wait_key() { return given(key_script_wait()); }

void bell() {}

void console_byte(uint8_t b) {
  transcript.push_back(char(b));
  outputs_console_byte(b);
}

const frontend_link headless_link = {query, wait_key, bell, console_byte, outputs_power_off};

}  // namespace

void headless_begin(const std::string& script) {
  key_script_load(script);
  key_script_screen = outputs_screen;
  transcript.clear();
  frontend = &headless_link;
}

const std::string& headless_transcript() { return transcript; }
void headless_transcript_clear() { transcript.clear(); }
