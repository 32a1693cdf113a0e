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

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "frontend/interactive.h"
#include "frontend/pacing.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

namespace {

constexpr uint64_t second = 1000000;
constexpr uint64_t key_hold = second / 2;
constexpr uint64_t idle_query_time = uint64_t(idle_rest * second);
constexpr uint64_t bell_time = uint64_t(bell_seconds * second);

// What the recording of the machine's default picture takes at the pace
// that shows it in about fifteen seconds (901,548 iterations on the PC,
// 2,061,164 on the Z-100).
constexpr long pc_pace = 60000, z100_pace = 140000;

gif_settings env_settings;
std::string env_path;
int env_fd = -1;

struct recorder {
  bool on = false;
  gif_recording gif;
  std::string path;
  int fps = 10;
  // The clock: base_us at base_iters iterations, at `pace` from there on.
  uint64_t base_us = 0, base_iters = 0;
  long pace = 0;
  uint64_t next_iters = 0;  // the iterations at which the next tick begins
  // The frame held back: the latest screen of its tick.
  std::shared_ptr<screen_copy> pending;
  uint64_t pending_tick = 0;
  // Waiting for a key, by the front ends' rule.
  int empty_run = 0;
  bool waiting = false;
  uint64_t wait_from = 0;
};
recorder rec;

const frontend_link* inner;
frontend_link outer;

// What another thread asked for: a file to record into (fd >= 0) or the
// end of the recording (fd < 0).
std::mutex ask_lock;
std::atomic<bool> asked{false};
int asked_fd = -1;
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

uint64_t clock_now() { return rec.base_us + iterations_since_base() * second / uint64_t(rec.pace); }
uint64_t tick_of(uint64_t us) { return us * uint64_t(rec.fps) / second; }

// The iteration count at which the tick after the present one begins.
void retime() {
  const uint64_t next_us = ((tick_of(clock_now()) + 1) * second + uint64_t(rec.fps) - 1) / uint64_t(rec.fps);
  const uint64_t ahead = next_us - rec.base_us;
  rec.next_iters = rec.base_iters + (ahead * uint64_t(rec.pace) + second - 1) / second;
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

void report_failure() {
  std::fprintf(stderr, "korvitus: recording %s failed: %s; the recording is stopped\n", rec.path.c_str(),
               rec.gif.error().c_str());
  std::fflush(stderr);
}

void end_failed() {
  report_failure();
  rec.gif.close();
  rec.on = false;
  busy = false;
  rec.pending.reset();
  // What was written is no GIF; a file of ours is not left half made.
  struct stat st;
  if (stat(rec.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(rec.path.c_str());
}

// A frame of the screen as it is now, unless it shows what the last one did.
void capture() {
  if (rec.pending && screen_copy_same(*rec.pending)) return;
  const uint64_t tick = tick_of(clock_now());
  auto shot = std::make_shared<screen_copy>();
  screen_copy_take(*shot);
  if (rec.pending && rec.pending_tick != tick) rec.gif.frame(rec.pending, rec.pending_tick);
  rec.pending = std::move(shot);
  rec.pending_tick = tick;
  if (rec.gif.failed()) end_failed();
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
    if (!rec.waiting) wait_begins();
    else add_time(idle_query_time);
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
  value = int(n);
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
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw host_error{std::string("cannot write recording ") + path + ": " + std::strerror(errno)};
    env_path = path;
    env_fd = fd;
  }
}

void record_attach() {
  if (frontend != &outer) {
    inner = frontend;
    outer = {query, wait_key, bell, console_byte, power_off};
    frontend = &outer;
  }
  if (env_fd >= 0) {
    record_start_fd(env_fd, env_path, env_settings);
    env_fd = -1;
  }
}

void record_start_fd(int fd, const std::string& path, const gif_settings& s) {
  if (rec.on) record_stop();
  rec.path = path;
  {
    std::lock_guard<std::mutex> g(ask_lock);
    rec_name = path;
  }
  rec.fps = s.fps;
  rec.pace = current_pace();
  rec.base_us = 0;
  rec.base_iters = machine_stats.iterations;
  rec.pending.reset();
  rec.empty_run = 0;
  rec.waiting = false;
  rec.gif.open(fd, machine_type, s);
  rec.on = true;
  busy = true;
  capture();
  retime();
}

bool record_start(const std::string& path, const gif_settings& s, std::string& why) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  record_start_fd(fd, path, s);
  return true;
}

bool record_stop() {
  if (!rec.on) {
    busy = false;
    return false;
  }
  capture();
  if (!rec.on) return false;  // the capture found the file failed
  if (rec.pending) rec.gif.frame(rec.pending, rec.pending_tick);
  rec.pending.reset();
  if (!rec.gif.close()) {
    rec.on = true;
    end_failed();
    return false;
  }
  rec.on = false;
  busy = false;
  return true;
}

bool record_running() { return rec.on; }

namespace {
void take_request() {
  int fd;
  std::string path;
  {
    std::lock_guard<std::mutex> g(ask_lock);
    fd = asked_fd;
    path = asked_path;
    asked_fd = -1;
    asked = false;
  }
  if (fd >= 0) record_start_fd(fd, path, env_settings);
  else record_stop();
}
}  // namespace

void record_ask_start(int fd, const std::string& path) {
  std::lock_guard<std::mutex> g(ask_lock);
  if (asked_fd >= 0) close(asked_fd);
  asked_fd = fd;
  asked_path = path;
  busy = true;
  asked = true;
}

void record_ask_stop() {
  std::lock_guard<std::mutex> g(ask_lock);
  if (asked_fd >= 0) {
    // Asked for and not yet begun: nothing was written into the file.
    close(asked_fd);
    unlink(asked_path.c_str());
    asked_fd = -1;
  }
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
