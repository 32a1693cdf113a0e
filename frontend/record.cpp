// The recorder on the machine's side: its clock, when to take a frame, and
// the link that puts it between the machine and the front end.
//
// The clock counts microseconds of the machine's own time:
// - the iterations of the escape-time loop at the pace;
// - an empty key query while the program waits for a key, as long as the
//   window rests for one (the view menu's wait between its beeps is then
//   as long as it looks);
// - a bell, as long as it sounds;
// - a wait for a key lasts at least key_hold, so that a menu that a key
//   script answers at once still shows.
// A frame is taken at each tick (1 / fps) in which the display changed,
// and whenever the program starts to wait for a key (then the recording
// shows exactly the screen that is waiting); several in one tick make one.
#include "frontend/record.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "frontend/interactive.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "frontend/record_file.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

namespace {

constexpr uint64_t second = 1000000;
constexpr uint64_t key_hold = second / 2;
constexpr uint64_t idle_query_time = static_cast<uint64_t>(idle_rest * second);
constexpr uint64_t bell_time = static_cast<uint64_t>(bell_seconds * second);

// What the recording of the machine's default picture takes at the pace
// that shows it in about fifteen seconds (901,548 iterations on the PC,
// 2,061,164 on the Z-100).
constexpr long pc_pace = 60000, z100_pace = 140000;

gif_settings env_settings;
record_file env_file;  // KORVITUS_RECORD's, opened before the machine starts

struct recorder {
  bool on = false;
  gif_recording gif;
  record_file file;
  bool fails_run = false;  // KORVITUS_RECORD's: a failure is the run's (exit code 2)
  int fps = 10;
  // The clock: base_us at base_iters iterations, at `pace` from there on.
  uint64_t base_us = 0, base_iters = 0;
  long pace = 0;
  uint64_t next_iters = 0;  // the iterations at which the next tick begins
  // The frame held back, the latest screen of its tick: the slot of the
  // writer's ring that holds what changed since the frame given before,
  // not yet given.
  screen_change* pending = nullptr;
  uint64_t pending_tick = 0;
  // The screen as the recording last saw it, and what changed since then.
  screen_copy shown;
  screen_change fresh;
  // Waiting for a key, by the front ends' rule.
  int empty_run = 0;
  bool waiting = false;
  uint64_t wait_from = 0;
};
recorder rec;

const frontend_link* inner;
frontend_link outer;

// What another thread asked for: a file to record into, or (empty) the
// end of the recording.
std::mutex ask_lock;
std::atomic<bool> asked{false};
std::string asked_path;
// Under way, or asked for, and its file; read by the window's thread.
std::atomic<bool> busy{false};
std::string rec_name;  // guarded by ask_lock

void take_request();

long current_pace() { return pace_speed ? pace_speed : record_default_pace(); }

uint64_t iterations_since_base() {
  // A machine switched on anew counts from 0 again.
  if (machine_stats.iterations < rec.base_iters) rec.base_iters = machine_stats.iterations;
  return machine_stats.iterations - rec.base_iters;
}

uint64_t clock_now() { return rec.base_us + iterations_since_base() * second / static_cast<uint64_t>(rec.pace); }
uint64_t tick_of(uint64_t us) { return us * static_cast<uint64_t>(rec.fps) / second; }

// The iteration count at which the tick after the present one begins.
void retime() {
  const uint64_t next_us =
      ((tick_of(clock_now()) + 1) * second + static_cast<uint64_t>(rec.fps) - 1) / static_cast<uint64_t>(rec.fps);
  const uint64_t ahead = next_us - rec.base_us;
  rec.next_iters = rec.base_iters + (ahead * static_cast<uint64_t>(rec.pace) + second - 1) / second;
}

void rebase() {
  rec.base_us = clock_now();
  rec.base_iters = machine_stats.iterations;
}

void add_time(uint64_t us) {
  rebase();
  rec.base_us += us;
  retime();
}

// The recording cannot be written: said once, and what was written of it
// thrown away; the program goes on.
void recording_failed(const std::string& why) {
  if (rec.fails_run) {
    outputs_failed("recording", rec.file.path, why);
  } else {
    std::fprintf(stderr, "korvitus: cannot write recording %s: %s\n", rec.file.path.c_str(), why.c_str());
    std::fflush(stderr);
  }
  rec.gif.finish();
  record_file_abandon(rec.file);
  rec.on = false;
  busy = false;
  rec.pending = nullptr;
}

// A frame of the screen as it is now, unless it shows what the last one did.
void capture() {
  if (!screen_copy_refresh(rec.shown, rec.fresh)) return;
  const uint64_t tick = tick_of(clock_now());
  // One of a tick before is given; one of this tick takes in the change.
  if (rec.pending && rec.pending_tick != tick) {
    rec.gif.give(rec.pending_tick);
    rec.pending = nullptr;
  }
  if (!rec.pending) {
    rec.pending = &rec.gif.slot();
    std::swap(*rec.pending, rec.fresh);  // (their room swapped, not copied)
  } else {
    screen_change_add(*rec.pending, rec.fresh, rec.shown);
  }
  rec.pending_tick = tick;
  if (rec.gif.failed()) recording_failed(rec.gif.error());
}

void start(record_file& f, const gif_settings& s, bool fails_run) {
  if (rec.on) record_stop();
  rec.file = f;
  f = record_file{};
  rec.fails_run = fails_run;
  {
    std::lock_guard<std::mutex> g(ask_lock);
    rec_name = rec.file.path;
  }
  rec.fps = s.fps;
  rec.pace = current_pace();
  rec.base_us = 0;
  rec.base_iters = machine_stats.iterations;
  rec.pending = nullptr;
  rec.shown.memory.clear();              // the first frame is whole
  rec.fresh.copy.memory.reserve(65536);  // as much room as the ring's
  rec.fresh.pieces.reserve(1024);
  rec.empty_run = 0;
  rec.waiting = false;
  rec.gif.open(rec.file.fd(), machine_type, s);
  rec.on = true;
  busy = true;
  capture();
  retime();
}

// A key is given: a wait for it lasts at least key_hold.
void key_given() {
  if (rec.waiting) {
    const uint64_t waited = clock_now() - rec.wait_from;
    if (waited < key_hold) add_time(key_hold - waited);
  }
  rec.waiting = false;
  rec.empty_run = 0;
}

void wait_begins() {
  capture();
  rec.waiting = true;
  rec.wait_from = clock_now();
}

int query() {
  if (asked.load(std::memory_order_relaxed)) take_request();
  if (!rec.on) return inner->key_query();
  // The front end reads and clears this flag in its own query.
  const bool active = machine_active;
  if (current_pace() != rec.pace) {
    rebase();
    rec.pace = current_pace();
    retime();
  }
  if (active) {
    rec.empty_run = 0;
    rec.waiting = false;
  }
  if (rec.empty_run < idle_queries) ++rec.empty_run;
  if (rec.empty_run >= idle_queries) {
    if (!rec.waiting)
      wait_begins();
    else
      add_time(idle_query_time);
  }
  if (machine_stats.iterations >= rec.next_iters) {
    capture();
    retime();
  }
  const int key = inner->key_query();
  if (key >= 0 && rec.on) key_given();
  return key;
}

int wait_key() {
  if (asked.load(std::memory_order_relaxed)) take_request();
  if (rec.on) wait_begins();
  const int key = inner->key_wait();
  if (rec.on) key_given();
  return key;
}

void bell() {
  if (rec.on) {
    capture();
    add_time(bell_time);
  }
  inner->bell();
}

void console_byte(uint8_t b) { inner->console_byte(b); }

// The machine waits on the disk, as it does once a picture is whole: the
// screen as it is now, which the recording may well end with, is
// compressed as its last frame meanwhile. The frame is taken as the next
// look would take it (no time passes on the recording's clock), so the
// file is the same whether the recording ends with it or goes on.
void disk_wait() {
  if (rec.on) {
    capture();
    if (rec.on && rec.pending) rec.gif.ahead(rec.shown, rec.pending_tick);
  }
  if (inner->disk_wait) inner->disk_wait();
}

void power_off(int code) {
  if (asked.load()) take_request();
  if (rec.on) record_stop();
  inner->power_off(code);
}

// A whole number from `low` to `high`, or false.
bool whole_number(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (errno || end == text || *end || n < low || n > high || !(text[0] >= '0' && text[0] <= '9')) return false;
  value = static_cast<int>(n);
  return true;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

long record_default_pace() { return machine_type == MACHINE_Z100 ? z100_pace : pc_pace; }

gif_settings record_settings() { return env_settings; }

void record_settings_from_env() {
  env_settings = gif_settings{};
  if (const char* fps = env("KORVITUS_RECORD_FPS"); fps && !whole_number(fps, 1, 50, env_settings.fps))
    throw host_error{std::string("KORVITUS_RECORD_FPS must be a whole number of frames a second from 1 to 50, not '") +
                     fps + "'"};
  if (const char* scale = env("KORVITUS_RECORD_SCALE");
      scale && std::strcmp(scale, "4:3") != 0 && !whole_number(scale, 1, 4, env_settings.scale))
    throw host_error{std::string("KORVITUS_RECORD_SCALE must be 4:3 or a whole number from 1 to 4, not '") + scale +
                     "'"};
  if (const char* path = env("KORVITUS_RECORD")) {
    std::string why;
    if (!record_file_open(env_file, path, true, why))
      throw host_error{std::string("cannot write recording ") + path + ": " + why};
  }
}

void record_attach() {
  if (frontend != &outer) {
    inner = frontend;
    outer = {query, wait_key, bell, console_byte, power_off, disk_wait};
    frontend = &outer;
  }
  if (env_file.fd() >= 0) start(env_file, env_settings, true);
}

bool record_start(const std::string& path, const gif_settings& s, std::string& why) {
  record_file f;
  if (!record_file_open(f, path, true, why)) return false;
  start(f, s, false);
  return true;
}

bool record_stop() {
  if (!rec.on) {
    busy = false;
    return false;
  }
  capture();
  if (!rec.on) return false;  // the file failed
  if (rec.pending) rec.gif.give(rec.pending_tick, true);
  rec.pending = nullptr;
  std::string why;
  if (!rec.gif.finish()) {
    recording_failed(rec.gif.error());
    return false;
  }
  if (!record_file_commit(rec.file, why)) {
    recording_failed(why);
    return false;
  }
  {
    std::lock_guard<std::mutex> g(ask_lock);
    rec_name = rec.file.path;  // a numbered one may have taken the next number
  }
  rec.on = false;
  busy = false;
  return true;
}

bool record_running() { return rec.on; }

namespace {
void take_request() {
  std::string path;
  {
    std::lock_guard<std::mutex> g(ask_lock);
    path = asked_path;
    asked_path.clear();
    asked = false;
  }
  if (path.empty()) {
    record_stop();
    return;
  }
  record_file f;
  std::string why;
  if (!record_file_open(f, path, false, why)) {
    std::fprintf(stderr, "korvitus: cannot write recording %s: %s\n", path.c_str(), why.c_str());
    std::fflush(stderr);
    busy = rec.on;
    return;
  }
  f.numbered = true;
  start(f, env_settings, false);
}
}  // namespace

void record_ask_start(const std::string& path) {
  std::lock_guard<std::mutex> g(ask_lock);
  asked_path = path;
  busy = true;
  asked = true;
}

void record_ask_stop() {
  std::lock_guard<std::mutex> g(ask_lock);
  asked_path.clear();  // one asked for and not yet begun is not begun
  asked = true;
}

void record_service() {
  if (asked.load(std::memory_order_relaxed)) take_request();
}

bool record_busy() { return busy; }

std::string record_name() {
  std::lock_guard<std::mutex> g(ask_lock);
  return rec_name;
}
