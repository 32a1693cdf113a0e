// Checking a picture data file the way a load reads it, with the file's own
// readers, without drawing anything or opening an output file: everything a
// load and a resumed computation rely on, and where the damage lies.
#pragma once
#include <cstdint>

// The display and the pair store a file must fit.
struct pid_limits {
  int16_t colors, width, height;
  float aspect;  // as the parameter form compares it
  long pair_capacity;
};

enum pid_verdict : int16_t {
  PID_SOUND = 0,      // loads as it is
  PID_UNREADABLE,     // cannot be opened
  PID_NOT_PID,        // header line refused
  PID_OTHER_DISPLAY,  // its hardware lines name another display
  PID_DAMAGED,
};

constexpr int PID_MAX_PASSES = 16;
constexpr long PID_CHECK_MAX_PAIRS = 32767;

struct pid_pass {
  int16_t size;
  long blocks;  // block records
  long offset;  // where its block size stands
};

struct pid_summary {
  pid_verdict verdict;
  long offset;      // where the damage was found (byte of the file)
  char damage[96];  // what is damaged
  int16_t rev1;
  float hardware[4];  // colours, width, height, aspect as read
  float values[45];   // the 2n + 13 parameter lines as read
  int16_t value_count;
  int16_t image_colors;
  int16_t peak_x, peak_y, peak_level;
  pid_pass passes[PID_MAX_PASSES];
  int16_t pass_count;
  int16_t complete;     // the end-of-image marker follows the last pass
  int16_t interrupted;  // the last pass holds an interruption section
  int16_t prev_peak_bx, prev_peak_by, peak_bx, peak_by;
  long list_sizes[6];
  long binary_offset;  // first byte of the binary part
  long end_offset;     // first byte after the last word read
  long trailing;       // bytes after that, which nothing reads
};

// Called for what the walk reads, when set (a replay draws through them).
extern void (*pid_walk_pass)(int16_t size);
extern void (*pid_walk_block)(int16_t color, int16_t x, int16_t y);

// Opens in_name (quietly), walks the whole file and closes it.
void pid_check(const pid_limits& limits, pid_summary& s);
