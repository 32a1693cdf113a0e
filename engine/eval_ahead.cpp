// Counts kept and counts computed ahead.
//
// A count depends on nothing but the point and the limit, so iterate may
// take a count computed earlier and get exactly what it would have
// computed itself. Two things make use of that:
// - the count table: every count computed in an image stays in a table of
//   points, so a point evaluated again (the next pass starts on the corners
//   of the blocks of this one, the trace comes back to a block that the
//   point cache has forgotten; about half of all evaluations) costs no
//   iteration. The point cache, its slots and its misses are as they
//   always were; only the iteration behind a miss is saved.
// - where the tracer evaluates two blocks one after the other and neither
//   depends on the other, both points are iterated together before the
//   first eval_block, and their counts go into the table. The drawing, the
//   records and the point cache are then updated by eval_block in the order
//   they always were.
// A guess about the cache that turns out wrong costs time, never a
// different result.
#include <cstring>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/orbit.h"
#include "engine/tracer.h"
#include "files/param_form.h"

namespace {

// The count table: one entry for each hash of a point, the newer count in
// the place of the older. Counts are never 0, which marks an empty entry.
struct known_count {
  uint32_t cx_bits, cy_bits;
  int16_t limit, count;
};
constexpr int TABLE_BITS = 15;
known_count table[1 << TABLE_BITS];

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

known_count& entry_of(uint32_t bx, uint32_t by) {
  uint32_t h = bx * 0x9E3779B1u + by * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return table[h >> (32 - TABLE_BITS)];
}

// The count of (cx, cy) at this limit if the table has it, else 0.
int16_t known(float cx, float cy, int16_t limit) {
  const uint32_t bx = bits(cx), by = bits(cy);
  const known_count& e = entry_of(bx, by);
  return e.cx_bits == bx && e.cy_bits == by && e.limit == limit ? e.count : 0;
}

void remember(float cx, float cy, int16_t limit, int16_t count) {
  const uint32_t bx = bits(cx), by = bits(cy);
  entry_of(bx, by) = {bx, by, limit, count};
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
  // A point the table knows needs no lane.
  if (known(a.cx, a.cy, max_iter) != 0 || known(b.cx, b.cy, max_iter) != 0) return;
  orbit_count_pair(a, b, max_iter);
  remember(a.cx, a.cy, max_iter, a.count);
  remember(b.cx, b.cy, max_iter, b.count);
}

void eval_ahead_forget() { std::memset(table, 0, sizeof table); }

int16_t eval_ahead_count(float cx, float cy, int16_t limit) {
  int16_t count = known(cx, cy, limit);
  if (count == 0) {
    count = orbit_count(cx, cy, limit);
    remember(cx, cy, limit, count);
  }
  return count;
}
