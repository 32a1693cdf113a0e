// View geometry, point evaluation, the point cache and the image set-up.
#pragma once
#include <cstdint>

extern float center_x, center_y, step_x, step_y;
extern int16_t cur_px, cur_py;
extern float cur_cx, cur_cy;
extern int16_t iter_count, cur_level;
extern int16_t cache_x[121], cache_y[121], cache_level[121];
extern int16_t cache_slot;

void pixel_to_point();
void point_to_pixel();
void iterate();
void level_of_count();
// The level of a count under the contour table.
int16_t level_of(int16_t count);
void cache_clear();
void cache_lookup();
// The slot cache_lookup hashes pixel (px, py) to.
inline int16_t cache_slot_of(int16_t px, int16_t py) {
  const int16_t key = static_cast<int16_t>(static_cast<int16_t>(px * 11) + py);
  const int16_t slot = static_cast<int16_t>(key % 121);
  return slot < 0 ? static_cast<int16_t>(slot + 121) : slot;  // never negative for on-screen pixels
}
// True when the point cache holds the level of pixel (px, py).
inline bool cache_has(int16_t px, int16_t py) {
  const int16_t slot = cache_slot_of(px, py);
  return cache_x[slot] == px && cache_y[slot] == py && cache_level[slot] != -1;
}
void cache_store();
void pixel_level();
// 1 while pixel_level iterates the point of the pixel registers' own pixel
// (other callers of iterate may leave another pixel there).
extern int16_t point_of_pixel;
int16_t snap_to_block(int16_t v);
void image_setup();

// Called at the start of every iterate when set: benchmarks watch which
// points the engine iterates.
extern void (*iterate_watch)();

// Truncation toward zero into 32 bits, of which the low 16 are kept.
int16_t trunc_word(double v);
