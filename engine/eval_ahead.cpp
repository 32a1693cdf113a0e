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

// The count table: one entry for each pixel of the screen, in rows, which
// keeps the entries of neighbouring blocks together. The pixel only says
// where to look: an entry holds its point, and only a count of that very
// point is taken (iterate may be asked for other points, by the peak
// search, with the last pixel still in the registers). Entries of an
// earlier image, or of another limit, are empty.
struct known_count {
  uint32_t cx_bits, cy_bits;
  int16_t count;
  uint16_t image;
};
constexpr int TABLE_WIDTH = 640, TABLE_ROWS = 256;
known_count table[TABLE_WIDTH * TABLE_ROWS];
uint16_t image_no = 1;
int16_t table_limit;

uint32_t bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The entry for pixel (px, py), or none outside the table.
known_count* entry_of(int16_t px, int16_t py, int16_t limit) {
  if (limit != table_limit) {
    eval_ahead_forget();
    table_limit = limit;
  }
  if (px < 0 || py < 0 || px >= TABLE_WIDTH || py >= TABLE_ROWS) return nullptr;
  return &table[py * TABLE_WIDTH + px];
}

// The count of (cx, cy) at this limit if the table has it, else 0 (no
// count is 0).
int16_t known(int16_t px, int16_t py, float cx, float cy, int16_t limit) {
  const known_count* e = entry_of(px, py, limit);
  return e && e->image == image_no && e->cx_bits == bits(cx) && e->cy_bits == bits(cy) ? e->count : 0;
}

void remember(int16_t px, int16_t py, float cx, float cy, int16_t limit, int16_t count) {
  if (known_count* e = entry_of(px, py, limit)) *e = {bits(cx), bits(cy), count, image_no};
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
  if (known(x0, y0, a.cx, a.cy, max_iter) != 0 || known(x1, y1, b.cx, b.cy, max_iter) != 0) return;
  orbit_count_pair(a, b, max_iter);
  remember(x0, y0, a.cx, a.cy, max_iter, a.count);
  remember(x1, y1, b.cx, b.cy, max_iter, b.count);
}

void eval_ahead_forget() {
  if (++image_no == 0) {
    std::memset(table, 0, sizeof table);
    image_no = 1;
  }
}

int16_t eval_ahead_count(int16_t px, int16_t py, float cx, float cy, int16_t limit) {
  int16_t count = known(px, py, cx, cy, limit);
  if (count == 0) {
    count = orbit_count(cx, cy, limit);
    remember(px, py, cx, cy, limit, count);
  }
  return count;
}
