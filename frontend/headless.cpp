// The headless front end: keys come from a key script, nothing is shown.
// When the script is used up and the program waits for another key, the
// process ends with exit code 3.
#include "frontend/headless.h"
#include <signal.h>
#include <cstdio>
#include "frontend/interactive.h"
#include "frontend/key_script.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

namespace {

std::string transcript;
volatile sig_atomic_t stop_signal;

// Ctrl+C, SIGTERM, SIGHUP: as in the interactive front ends, the picture in
// the making is kept and the recording closed; a second signal ends the
// process at once.
void on_stop(int sig) {
  if (stop_signal) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  stop_signal = sig;
}

int given(int code) {
  if (code == SCRIPT_END) {
    std::fprintf(stderr, "korvitus: key script exhausted\n");
    std::fflush(stderr);
    machine_power_off(3);
  }
  return code;
}

int query() {
  if (stop_signal) return stop_answer(128 + stop_signal);
  if (pace_due()) pace_rest_plain();  // only when KORVITUS_SPEED is set
  return given(key_script_query());
}

int wait_key() {
  if (stop_signal) machine_power_off(128 + stop_signal);
  return given(key_script_wait());
}

void bell() {}

void console_byte(uint8_t b) {
  transcript.push_back(static_cast<char>(b));
  outputs_console_byte(b);
}

const frontend_link headless_link = {query, wait_key, bell, console_byte, outputs_power_off, nullptr};

}  // namespace

void headless_begin(const std::string& script) {
  key_script_load(script);
  key_script_screen = outputs_screen;
  transcript.clear();
  frontend = &headless_link;
}

const std::string& headless_transcript() { return transcript; }
void headless_transcript_clear() { transcript.clear(); }

void headless_catch_signals() { catch_end_signals(on_stop); }
