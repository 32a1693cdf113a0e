// Following a contour: the walks along a pair's axis, advancing a pair
// through the square ahead of it, and filing the pairs found there.
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"
#include "files/pid_file.h"

void walk_line() {
  for (;;) {
    blk_x = static_cast<int16_t>(walk_x + step_dx);
    blk_y = static_cast<int16_t>(walk_y + step_dy);
    eval_block();
    if (cur_level == walk_level) return;
    trace_alloc();
    pair_fill(blk_x, blk_y, cur_level, walk_x, walk_y, walk_level);
    if (cur_level < walk_level) pair_swap_ends();
    if (trace_insert(oplt)) {
      // The pair is now a start pair; its twin waiting in ucopl is not needed.
      pe_cursor = ucopl;
      list_find();
      ucopl = pe_found;
      if (pe_cmp == 0) {
        list_remove();
        ucopl = pe_cursor;
      }
    }
    walk_x = blk_x;
    walk_y = blk_y;
    walk_level = cur_level;
  }
}

void walk_both() {
  const int16_t e = pe_cur;
  walk_x = pe_x2[e];
  walk_y = pe_y2[e];
  walk_level = pe_l2[e];
  step_dx = static_cast<int16_t>(pe_x2[e] - pe_x1[e]);
  step_dy = static_cast<int16_t>(pe_y2[e] - pe_y1[e]);
  walk_line();
  walk_x = pe_x1[e];
  walk_y = pe_y1[e];
  walk_level = pe_l1[e];
  step_dx = static_cast<int16_t>(pe_x1[e] - pe_x2[e]);
  step_dy = static_cast<int16_t>(pe_y1[e] - pe_y2[e]);
  walk_line();
  pe_cur = e;
}

void open_pair() {
  if (trace_insert(oplt)) walk_both();
}

void add_to_opl() {
  if (!trace_insert(opl)) return;
  if (block_size <= 1) {
    // After the last pass no seeds are needed.
    pe_cursor = opl;
    list_free_all();
    opl = 0;
  }
}

// Files pe_cur into apl and a clone of it into opl.
static void file_marker() {
  if (!trace_insert(apl)) return;
  pe_cmp_a = pe_cur;
  trace_clone();
  add_to_opl();
}

void match_start_pairs() {
  const int16_t e = pe_cur;
  pe_cursor = ucopl;
  list_find();
  ucopl = pe_found;
  if (pe_cmp == 0) {
    list_unlink();
    ucopl = pe_cursor;
    open_pair();
    pe_cur = e;
  }
  pe_cursor = oplt;
  list_find();
  oplt = pe_found;
  if (pe_cmp == 0) {
    list_remove();
    oplt = pe_cursor;
    pe_cmp = 0;
  }
}

// A new pair that is no start pair first meets its twin, if one waits: a
// forward pair cancels against a marker in apl (the square it leads into
// was examined), a backward pair against a forward pair waiting in fpl.
static void file_pair(bool forward) {
  match_start_pairs();
  if (pe_cmp != 0) {
    int16_t& twins = forward ? apl : fpl;
    pe_cursor = twins;
    list_cancel();
    if (pe_cur == 0) {
      twins = pe_cursor;
      return;
    }
    walk_both();
  }
  if (forward)
    trace_insert(fpl);
  else
    file_marker();
}

void file_forward() { file_pair(true); }

void file_backward() { file_pair(false); }

void start_trace() {
  pe_cursor = oplt;
  list_first();
  oplt = pe_cursor;
  const int16_t o = pe_cursor;
  pe_cmp_a = o;
  trace_clone();
  add_to_opl();
  pe_cmp_a = o;
  trace_clone();
  trace_insert(apl);
}

void advance_pair() {
  const int16_t e = pe_cur;
  const int16_t ax = pe_x1[e], ay = pe_y1[e], al = pe_l1[e];
  const int16_t bx = pe_x2[e], by = pe_y2[e], bl = pe_l2[e];
  step_dx = static_cast<int16_t>(by - ay);
  step_dy = static_cast<int16_t>(ax - bx);
  pair_release(e);
  const int16_t cx = static_cast<int16_t>(ax + step_dx), cy = static_cast<int16_t>(ay + step_dy);
  const int16_t dx = static_cast<int16_t>(bx + step_dx), dy = static_cast<int16_t>(by + step_dy);
  blk_x = cx;
  blk_y = cy;
  eval_block();
  const int16_t cl = cur_level;
  blk_x = dx;
  blk_y = dy;
  eval_block();
  const int16_t dl = cur_level;

  // Around the square in the order A-C, C-D, D-B: a pair whose higher end
  // comes first leads out of the square.
  const int16_t edges[3][6] = {
      {ax, ay, al, cx, cy, cl}, {cx, cy, cl, dx, dy, dl}, {dx, dy, dl, bx, by, bl}};
  for (const auto& g : edges) {
    if (g[2] == g[5]) continue;
    trace_alloc();
    pair_fill(g[0], g[1], g[2], g[3], g[4], g[5]);
    if (g[2] > g[5]) {
      file_forward();
    } else {
      pair_swap_ends();
      file_backward();
    }
  }
}
