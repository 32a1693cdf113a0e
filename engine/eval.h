// View geometry, point evaluation, the point cache and the image set-up.
#pragma once
#include <cstdint>

// The view's centre and the size of a pixel, set by image_setup.
extern float center_x, center_y, step_x, step_y;

constexpr int16_t CACHE_SLOTS = 121;

// The evaluation registers and the point cache: what evaluating a point
// reads and leaves behind. A trial of a pass saves and restores it whole.
struct eval_state {
  int16_t cur_px, cur_py;  // the pixel
  float cur_cx, cur_cy;    // its point
  int16_t iter_count;      // the count of the last iteration
  int16_t cur_level;       // the level of the last point or block; -1 = none
  // A slot whose cache_level is -1 is empty; its x and y stay as they were.
  int16_t cache_x[CACHE_SLOTS], cache_y[CACHE_SLOTS], cache_level[CACHE_SLOTS];
  int16_t cache_slot;  // the slot of the last lookup
  // 1 while pixel_level iterates the point of the pixel registers' own pixel
  // (other callers of iterate may leave another pixel there).
  int16_t point_of_pixel;
  bool operator==(const eval_state&) const = default;
};
extern eval_state eval;

// Reads cur_px, cur_py; sets cur_cx, cur_cy.
void pixel_to_point();
// Reads cur_cx, cur_cy; sets cur_px, cur_py.
void point_to_pixel();
// The point of pixel (px, py), as pixel_to_point computes it.
void pixel_point(int16_t px, int16_t py, float& cx, float& cy);
// Counts the point cur_cx, cur_cy up to max_iter. Sets iter_count and,
// through level_of_count, cur_level.
void iterate();
// iterate with the plain loop, for tests and benchmarks: same registers,
// same results, no shortcut.
void iterate_plain();
// 1: every iterate runs the plain loop and nothing is computed ahead, so
// that tests and benchmarks can set whole images side by side. 0 (the
// default): the fast paths.
extern int16_t iterate_plain_only;
// Reads iter_count; sets cur_level.
void level_of_count();
// The level of a count under the contour table.
int16_t level_of(int16_t count);
// Empties every slot of the point cache.
void cache_clear();
// Reads cur_px, cur_py; sets cache_slot, and cur_level to the pixel's
// level or -1.
void cache_lookup();
// The slot cache_lookup hashes pixel (px, py) to.
inline int16_t cache_slot_of(int16_t px, int16_t py) {
  const int16_t key = static_cast<int16_t>(static_cast<int16_t>(px * 11) + py);
  const int16_t slot = static_cast<int16_t>(key % CACHE_SLOTS);
  return slot < 0 ? static_cast<int16_t>(slot + CACHE_SLOTS) : slot;  // never negative for on-screen pixels
}
// True when the point cache holds the level of pixel (px, py).
inline bool cache_has(int16_t px, int16_t py) {
  const int16_t slot = cache_slot_of(px, py);
  return eval.cache_x[slot] == px && eval.cache_y[slot] == py && eval.cache_level[slot] != -1;
}
// Reads cache_slot, cur_px, cur_py, cur_level; sets that slot.
void cache_store();
// The level of an on-screen pixel, from the cache or by iterating it.
// Reads cur_px, cur_py; sets cur_level (and cur_cx, cur_cy, iter_count
// and the slot when it iterates).
void pixel_level();
// v rounded down to a multiple of block_size.
int16_t snap_to_block(int16_t v);
// The set-up of every image: the pair store reset, the copy created with
// its parameter block, the geometry, the empty cache, the first block size.
void image_setup();

// Called at the start of every iterate when set: benchmarks watch which
// points the engine iterates.
extern void (*iterate_watch)();
