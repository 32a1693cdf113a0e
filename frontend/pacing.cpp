// The pace is kept as a balance of seconds: every iteration adds 1/N, the
// clock takes away what passed. A balance above zero is time to rest; a
// small negative balance is allowed so that a short stall (a file write, a
// frame) is made up without letting a long wait at a menu turn into a sprint.
#include "frontend/pacing.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

long pace_speed;
uint64_t pace_from, pace_quantum;

namespace {

using clock_type = std::chrono::steady_clock;

const long ladder[] = {100,    200,    500,     1000,    2000,    5000,     10000,    20000,    50000,    100000,
                       200000, 500000, 1000000, 2000000, 5000000, 10000000, 20000000, 50000000, 100000000};
const int ladder_size = static_cast<int>(sizeof ladder / sizeof ladder[0]);

const double credit_limit = 0.05;  // seconds of catching up after a stall

clock_type::time_point last_time;
double balance;

void rebase() {
  last_time = clock_type::now();
  pace_from = machine_stats.iterations;
  balance = 0;
  // Look at the clock after about 5 ms of work at this speed.
  pace_quantum = pace_speed ? static_cast<uint64_t>(std::max(1L, pace_speed / 200)) : 0;
}

}  // namespace

bool pace_parse(const char* value, long& speed) {
  if (!value || !*value || std::string(value) == "max") {
    speed = 0;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(value, &end, 10);
  if (errno || *end || n < 1 || value[0] == '+' || value[0] == ' ') return false;
  speed = n;
  return true;
}

void pace_begin(const char* value) {
  long speed;
  if (!pace_parse(value, speed))
    throw host_error{std::string("KORVITUS_SPEED must be max or a whole number of iterations a second, not '") + value +
                     "'"};
  pace_set(speed);
}

void pace_set(long speed) {
  pace_speed = speed;
  rebase();
}

long pace_step(long speed, int direction) {
  if (direction < 0) {
    if (speed == 0) return ladder[ladder_size - 1];
    for (int i = ladder_size - 1; i >= 0; --i)
      if (ladder[i] < speed) return ladder[i];
    return ladder[0];
  }
  if (speed == 0) return 0;
  for (int i = 0; i < ladder_size; ++i)
    if (ladder[i] > speed) return ladder[i];
  return 0;
}

std::string pace_name(long speed) {
  if (!speed) return "max";
  std::string digits = std::to_string(speed), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped + " iterations/s";
}

double pace_ahead() {
  if (!pace_speed) return 0;
  clock_type::time_point now = clock_type::now();
  uint64_t iters = machine_stats.iterations;
  if (iters < pace_from) pace_from = 0;  // the machine was switched on anew
  balance += static_cast<double>(iters - pace_from) / static_cast<double>(pace_speed) -
             std::chrono::duration<double>(now - last_time).count();
  if (balance < -credit_limit) balance = -credit_limit;
  last_time = now;
  pace_from = iters;
  return balance > 0 ? balance : 0;
}

void pace_rest_plain() {
  for (double s = pace_ahead(); s > 0; s = pace_ahead()) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

double clock_seconds() { return std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(); }
