// Counts computed ahead: where the tracer evaluates two blocks one after
// the other and neither depends on the other, both points are iterated
// together before the first eval_block, and iterate takes each count when
// it comes to that point. The drawing, the records and the point cache are
// then updated by eval_block in the order they always were.
//
// A count depends on nothing but the point and the limit, so a count taken
// from here is the one iterate would have computed; a guess about the
// cache that turns out wrong costs time, never a different result.
#include <cstring>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/orbit.h"
#include "engine/tracer.h"
#include "files/param_form.h"

namespace {

// The counts computed ahead and not yet taken, each for its point and
// limit.
struct ahead_count {
  uint32_t cx_bits, cy_bits;
  int16_t limit, count;
  bool full;
};
ahead_count ahead[2];

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// eval_block gives a block outside the screen level 0 and the peak block
// the peak's level; every other block asks pixel_level.
bool asks_pixel_level(int16_t x, int16_t y) {
  if (x < 0 || x >= scr_width() || y < 0 || y >= scr_height()) return false;
  return !(x == peak_bx && y == peak_by);
}

bool cached(int16_t x, int16_t y, int16_t slot) {
  return cache_x[slot] == x && cache_y[slot] == y && cache_level[slot] != -1;
}

}  // namespace

void eval_ahead_blocks(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (iterate_plain_only) return;
  if (!asks_pixel_level(x0, y0) || !asks_pixel_level(x1, y1)) return;
  const int16_t slot0 = cache_slot_of(x0, y0), slot1 = cache_slot_of(x1, y1);
  if (cached(x0, y0, slot0)) return;
  // The first block's store takes its slot before the second looks.
  if (slot0 == slot1 ? x0 == x1 && y0 == y1 : cached(x1, y1, slot1)) return;
  orbit_lane a, b;
  pixel_point(x0, y0, a.cx, a.cy);
  pixel_point(x1, y1, b.cx, b.cy);
  orbit_count_pair(a, b, max_iter);
  ahead[0] = {bits(a.cx), bits(a.cy), max_iter, a.count, true};
  ahead[1] = {bits(b.cx), bits(b.cy), max_iter, b.count, true};
}

int16_t eval_ahead_count(float cx, float cy, int16_t limit) {
  const uint32_t bx = bits(cx), by = bits(cy);
  for (ahead_count& a : ahead)
    if (a.full && a.cx_bits == bx && a.cy_bits == by && a.limit == limit) {
      a.full = false;
      return a.count;
    }
  return orbit_count(cx, cy, limit);
}
