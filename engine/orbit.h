// The escape-time count of a point: the loop that stops early when the
// float orbit comes back to a state it had before, two orbits run side by
// side, and the plain loop kept for comparison.
#pragma once
#include <cstdint>

// An orbit under way: its state after n steps and two states saved for
// the comparison, as bit patterns of (x, y): one saved at steps 1, 2, 4,
// 8, ... for cycles of any length, one every 16 steps, which sees the
// short cycles sooner (the start (0, 0) is a state too).
struct orbit_state {
  float x = 0.0f, y = 0.0f;
  int16_t n = 0;
  uint64_t saved = 0, recent = 0;
  int32_t next_save = 1;
};

// One orbit being counted: its point, its state and, once known, its count.
struct orbit_lane {
  float cx = 0.0f, cy = 0.0f;
  orbit_state o;
  bool done = false;
  int16_t count = 0;
};

// The count of c = (cx, cy) under the float rules of iterate, for the
// given limit. An orbit whose float state (x, y) repeats bit for bit can
// never escape, so its count is the limit; that is found by comparing
// every state with the saved ones. The count is exactly the plain loop's.
int16_t orbit_count(float cx, float cy, int16_t limit);
// Counts the lane on its own, from where it stands.
void orbit_count_lane(orbit_lane& a, int16_t limit);
// Counts both lanes, stepped side by side: two independent recurrences
// keep the floating-point units busy where one waits on its own results.
void orbit_count_pair(orbit_lane& a, orbit_lane& b, int16_t limit);
// The plain loop, every step up to the escape or the limit.
int16_t orbit_count_plain(float cx, float cy, int16_t limit);

// Steps the loops really ran since the program started (iterate counts
// the plain loop's steps in machine_stats.iterations), for benchmarks.
extern uint64_t orbit_steps;

// The point of pixel (px, py), as pixel_to_point computes it.
void pixel_point(int16_t px, int16_t py, float& cx, float& cy);

// iterate with the plain loop, for tests and benchmarks: same registers,
// same results, no shortcut.
void iterate_plain();
// 1: every iterate runs the plain loop and nothing is computed ahead, so
// that tests and benchmarks can set whole images side by side. 0 (the
// default): the fast paths.
extern int16_t iterate_plain_only;

// Counts kept and counts computed ahead. A count depends on nothing but the
// point and the limit, so iterate may take one computed earlier and get
// exactly what it would have computed itself. Everything else (drawing,
// records, the point cache and its misses) stays where it was.
//
// The tracer is about to evaluate these two blocks, the first, then the
// second. Where both would be iterated (inside the screen, not the peak
// block, not answered by the point cache) their counts are computed now,
// together.
void eval_ahead_blocks(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// The count of (cx, cy) at this limit: kept from before in this image, or
// computed now (and kept). (px, py), the pixel of the point, only says
// where a count of it would be kept.
int16_t eval_ahead_count(int16_t px, int16_t py, float cx, float cy, int16_t limit);
// Forgets every count kept (a new image starts with none, as with an empty
// point cache).
void eval_ahead_forget();
