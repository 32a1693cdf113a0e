// What the window and the terminal front ends share: telling a program
// that waits for a key from one that computes, the clock, and the queue of
// typed keys.
#pragma once
#include <signal.h>
#include <cstdint>
#include <deque>
#include <string>
#include "frontend/idle.h"
#include "frontend/pacing.h"
#include "machine/dos_files.h"
#include "machine/machine.h"
#include "machine/video_bios.h"

// Once the program waits for a key (idle.h), each empty query rests a
// little: 500 of them, the pause between the beeps of the view menu, take
// about five seconds.
constexpr double idle_rest = 0.010;
// The console bell, as long as the period's BIOS beep.
constexpr double bell_seconds = 0.15;
// The front ends look at the clock every this many queries, or once the
// engine has made this many iterations, whichever comes first.
constexpr int tick_queries = 64;
constexpr uint64_t tick_iterations = 1u << 20;

// Closing the window, Ctrl+C, SIGTERM and SIGHUP end the program, but a
// picture in the making is kept: while a file is being written, a query
// that does not wait (the tracer or the replay between two steps) is
// answered with this key, which stops the picture as a typed key does.
// The picture file is then written, interrupted, and the view menu takes
// the key as End. Wherever no file is being written, the end comes at the
// next query or wait; a save in progress asks for no key, so it finishes.
constexpr int stop_key = 'E';

// A query's answer once the end was asked for: the stop key, or the
// machine switched off with `code`.
inline int stop_answer(int code) {
  if (dos_writing()) return stop_key;
  machine_power_off(code);
}

// Ctrl+C, SIGTERM and SIGHUP (the terminal closed) end a session; the
// handler only sets a flag that the machine looks at.
inline void catch_end_signals(void (*handler)(int)) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

// The CGA cursor blinks 16 frames on, 16 off.
constexpr double blink_half = 0.267;

// What both front ends keep on the machine's side: when to look at the
// clock, and the cursor's blink.
struct front_clock {
  int ticks = 0;
  uint64_t tick_iters = 0;
  bool blink_on = true;
  double next_blink = 0;
  // Cheap enough for every query.
  bool tick_due() { return ++ticks >= tick_queries || machine_stats.iterations >= tick_iters; }
  void ticked() {
    ticks = 0;
    tick_iters = machine_stats.iterations + tick_iterations;
  }
  // While the program waits: true when the blink changed a cursor on show.
  bool blink(double now) {
    if (now < next_blink) return false;
    blink_on = !blink_on;
    next_blink = now + blink_half;
    return cursor_shown && (machine_type == MACHINE_Z100 || video_mode == 3 || video_mode == 7);
  }
  // The cursor shows at once after a key, as it moves.
  void key_taken(double now) {
    blink_on = true;
    next_blink = now + blink_half;
  }
};

// Keys typed and not yet read, as the BIOS keyboard buffer holds them.
struct key_queue {
  std::deque<uint8_t> codes;
  static constexpr size_t capacity = 32;
  // Keys that do not fit are lost, as on a full BIOS buffer; an extended
  // key (0 and its scan code) is kept or lost whole.
  void push(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      size_t len = (bytes[i] == 0 && i + 1 < bytes.size()) ? 2 : 1;
      if (codes.size() + len <= capacity)
        for (size_t j = 0; j < len; ++j) codes.push_back(static_cast<uint8_t>(bytes[i + j]));
      i += len - 1;
    }
  }
  bool empty() const { return codes.empty(); }
  int pop() {
    int c = codes.front();
    codes.pop_front();
    return c;
  }
};
