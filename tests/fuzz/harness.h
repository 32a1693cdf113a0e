// What each fuzz target does with one input, shared by the libFuzzer
// programs (tests/fuzz/*_fuzz.cpp) and the unit test that replays the
// inputs they found (tests/fuzz/regressions/<target>/). The program runs
// in-process on the headless machine, in the current directory; every
// property below that does not hold goes to fuzz_fail.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/pid_load_check.h"
#include "files/codec.h"
#include "files/param_form.h"
#include "files/pid_check.h"
#include "files/pid_file.h"
#include "frontend/headless.h"
#include "frontend/session.h"
#include "machine/machine.h"
#include "shell/program.h"
#include "shell/shell.h"

// Set by the caller: libFuzzer aborts, the unit test records a failure.
inline void (*fuzz_fail)(const char* what);

namespace fuzz {

inline std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The machine switched on anew, with the program's state as at its start.
inline void power_on(machine_kind kind, const std::string& script) {
  pid_close_input();
  pid_discard_output();
  headless_session(kind, script);
  std::strcpy(pic_name, "DEFAULT");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
}

inline pid_limits bound_limits() { return pid_load_limits(); }

inline pid_summary check(const char* name) {
  in_name = name;
  pid_summary s;
  pid_check(bound_limits(), s);
  return s;
}

// A bound on the points of one input: so many iterations of the
// escape-time loop (some fifty whole default pictures), then the machine
// is switched off. Everything else a resume does, the work of the pair
// store above all, is not bounded: when it costs too much, it shows as a
// timeout.
constexpr uint64_t iteration_budget = 50000000;
inline uint64_t iterations_until;
inline void count_iterate() {
  if (machine_stats.iterations > iterations_until) machine_power_off(99);
}

inline bool said(const char* text) { return headless_transcript().find(text) != std::string::npos; }

}  // namespace fuzz

// A picture data file loaded through the load flow ("Load/resume old
// image" after the name): the check refuses a damaged file and leaves it
// as it was; a sound one is replayed and, when interrupted, resumed to the
// end of its image (or of the budget of iterations), without running out
// of pair elements; whatever the program then writes under the picture's
// name is itself sound.
inline int fuzz_pid_load(const uint8_t* data, size_t size) {
  const std::string name = "DEFAULT.PID";
  fuzz::write(name, data, size);
  std::remove("KORVITUS.$$$");
  // The display the file names, when it names one.
  machine_kind kind = MACHINE_PC;
  fuzz::power_on(kind, "");
  pid_summary before = fuzz::check(name.c_str());
  if (before.verdict == PID_OTHER_DISPLAY) {
    kind = MACHINE_Z100;
    fuzz::power_on(kind, "");
    before = fuzz::check(name.c_str());
  }
  fuzz::power_on(kind, "\\r");
  fuzz::iterations_until = machine_stats.iterations + fuzz::iteration_budget;
  iterate_watch = fuzz::count_iterate;
  bool ended = true;
  try {
    load_flow();
  } catch (const machine_halt&) {
    ended = false;
  }
  iterate_watch = nullptr;
  pid_close_input();
  pid_discard_output();
  if (fuzz::said("not resolution multiple")) fuzz_fail("a block off its grid reached the copy");
  if (fuzz::said("inserting duplicate")) fuzz_fail("a duplicate pair stopped the program");
  if (before.verdict == PID_SOUND && fuzz::said("PAIR ELEMENTS EXHAUSTED"))
    fuzz_fail("a file the check accepts ran out of pair elements when resumed");
  const std::string after = fuzz::read(name);
  const bool same = after == std::string(reinterpret_cast<const char*>(data), size);
  if (before.verdict == PID_DAMAGED) {
    if (!fuzz::said("\nfile damaged at byte ") && !fuzz::said("\r\nfile damaged at byte "))
      fuzz_fail("a damaged file was not refused");
    if (!same) fuzz_fail("a refused file was changed");
    if (fuzz::exists("KORVITUS.$$$")) fuzz_fail("a refused file left a copy");
  }
  if (before.verdict == PID_OTHER_DISPLAY && !fuzz::said("wrong hardware or file?"))
    fuzz_fail("a file of no known display went past the parameter form");
  if (before.verdict == PID_SOUND) {
    if (fuzz::said("file damaged at byte")) fuzz_fail("a sound file was refused");
    if (ended && !same) {
      fuzz::power_on(kind, "");
      const pid_summary s = fuzz::check(name.c_str());
      if (s.verdict != PID_SOUND) {
        std::fprintf(stderr, "rewritten file: %s at %ld\n", s.damage, s.offset);
        fuzz_fail("the file written after a load is not sound");
      }
    }
  }
  return 0;
}

// KORVITUS.CFG loaded as at start, the form drawn with what it holds, and
// saved: a saved file loads and saves again to the same bytes.
inline int fuzz_cfg_load(const uint8_t* data, size_t size) {
  fuzz::write("KORVITUS.CFG", data, size);
  const machine_kind kind = size % 2 ? MACHINE_Z100 : MACHINE_PC;
  fuzz::power_on(kind, "");
  try {
    param_load_cfg();
    field_index = 0;
    field_selected = 0;
    txt_locate(0, 0);
    param_form();
    if (form_error) return 0;
    if (!param_save_cfg()) fuzz_fail("a loaded configuration could not be saved");
    const std::string saved = fuzz::read("KORVITUS.CFG");
    param_load_cfg();
    if (!param_save_cfg()) fuzz_fail("a saved configuration could not be saved again");
    if (fuzz::read("KORVITUS.CFG") != saved) fuzz_fail("a saved configuration changed when loaded and saved");
  } catch (const machine_halt&) {
  }
  pid_close_input();
  pid_discard_output();
  return 0;
}

// The codec's decoder on any words: the values it reads, written again
// through the encoder with the same interleaving of coders, read back the
// same, from as many words as the encoder wrote.
inline int fuzz_codec(const uint8_t* data, size_t size) {
  static std::vector<uint16_t> words;
  static size_t at;
  words.clear();
  for (size_t k = 0; k + 1 < size; k += 2) words.push_back(static_cast<uint16_t>(data[k] | data[k + 1] << 8));
  at = 0;
  codec_get_word = [] { return at < words.size() ? words[at++] : (at++, static_cast<uint16_t>(0xFFFF)); };
  codec_reset_input();
  slow_data* in[4] = {&in_x, &in_y, &in_value, &in_control};
  slow_data* out[4] = {&out_x, &out_y, &out_value, &out_control};
  std::vector<int16_t> values;
  std::vector<int> coders;
  const size_t count = size + 1;
  for (size_t k = 0; k < count; k++) {
    const int c = size ? data[k % size] & 3 : 0;
    coders.push_back(c);
    values.push_back(slow_decode(*in[c]));
    if (in[c]->width < 1 || in[c]->width > 16) fuzz_fail("a coder's width left 1 to 16");
  }
  static std::vector<uint16_t> written;
  written.clear();
  codec_put_word = [](uint16_t w) { written.push_back(w); };
  codec_reset_output();
  for (size_t k = 0; k < count; k++) slow_encode(*out[coders[k]], values[k]);
  flush_bits();
  words = written;
  at = 0;
  codec_reset_input();
  for (size_t k = 0; k < count; k++)
    if (slow_decode(*in[coders[k]]) != values[k]) fuzz_fail("a value came back changed");
  if (at != written.size()) fuzz_fail("the reader read other than the words written");
  return 0;
}
