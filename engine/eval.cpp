// View geometry and point evaluation: pixels to points and back, the
// escape-time iteration and the contour table that turns counts into levels.
// The iteration counts themselves come from orbit.cpp; machine_stats counts
// the steps of the plain loop, which the front ends' pacing relies on.
#include "engine/eval.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/eval_ahead.h"
#include "engine/orbit.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "machine/machine.h"

float center_x, center_y, step_x, step_y;
eval_state eval;
void (*iterate_watch)();

void pixel_to_point() { pixel_point(eval.cur_px, eval.cur_py, eval.cur_cx, eval.cur_cy); }

void point_to_pixel() {
  eval.cur_px = crt_trunc16((static_cast<double>(eval.cur_cx) - x_min) / step_x);
  eval.cur_py = crt_trunc16((static_cast<double>(y_max) - eval.cur_cy) / step_y);
}

void pixel_point(int16_t px, int16_t py, float& cx, float& cy) {
  cx = static_cast<float>(static_cast<double>(px) * step_x + x_min);
  cy = static_cast<float>(static_cast<double>(y_max) - static_cast<double>(py) * step_y);
}

int16_t iterate_plain_only = 0;

// The count into the registers, whichever loop found it.
static void set_count(int16_t n) {
  eval.iter_count = n;
  ++machine_stats.points;
  machine_stats.iterations += static_cast<uint64_t>(n);
  level_of_count();
}

void iterate() {
  if (iterate_plain_only) {
    iterate_plain();
    return;
  }
  if (iterate_watch) iterate_watch();
  // The pixel registers hold the point's pixel when pixel_level asks.
  set_count(eval_ahead_count(eval.cur_px, eval.cur_py, eval.cur_cx, eval.cur_cy, max_iter));
}

void iterate_plain() {
  if (iterate_watch) iterate_watch();
  set_count(orbit_count_plain(eval.cur_cx, eval.cur_cy, max_iter));
}

void level_of_count() { eval.cur_level = level_of(eval.iter_count); }

int16_t level_of(int16_t count) {
  int16_t top = static_cast<int16_t>(image_colors - 1);
  // The tables hold 16 levels; a count outside 1..16 still indexes them.
  if (top > 15) top = 15;
  if (top < 0) top = 0;
    // The highest level whose lower contour the count reaches: the last one
    // found going up is the first one found coming down from the top. Every
    // level is looked at, so that no branch turns on the count: here all
    // sixteen contours at once in two vector registers.
#ifdef __SSE2__
  const __m128i c = _mm_set1_epi16(count);
  const __m128i above_low = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(contour)), c);
  const __m128i above_high = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(contour + 8)), c);
  // Bit i: contour i reached, for the levels below the top.
  const uint32_t reached =
      ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(above_low, above_high))) & ((1u << top) - 1);
  return static_cast<int16_t>(reached ? 32 - __builtin_clz(reached) : 0);
#else
  int16_t level = 0;
  for (int16_t i = 0; i < top; ++i) level = contour[i] <= count ? static_cast<int16_t>(i + 1) : level;
  return level;
#endif
}

int16_t snap_to_block(int16_t v) { return static_cast<int16_t>(v & ~(block_size - 1)); }
