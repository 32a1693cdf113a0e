// Following a contour: the walks along a pair's axis, advancing a pair
// through the square ahead of it, and filing the pairs found there.
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"
#include "files/pid_file.h"

bool twin_in(int16_t& finger) {
  pairs.pe_cursor = finger;
  list_find();
  finger = pairs.pe_found;
  return pairs.pe_cmp == 0;
}

void take_out(int16_t& finger) {
  list_unlink();
  finger = pairs.pe_cursor;
}

void drop(int16_t& finger) {
  list_remove();
  finger = pairs.pe_cursor;
}

void take_first(int16_t& finger) {
  finger_first(finger);
  take_out(finger);
}

void finger_first(int16_t& finger) { finger = list_first_of(finger); }

void walk_line() {
  for (;;) {
    tracer.blk_x = static_cast<int16_t>(tracer.walk_x + tracer.step_dx);
    tracer.blk_y = static_cast<int16_t>(tracer.walk_y + tracer.step_dy);
    eval_block();
    if (eval.cur_level == tracer.walk_level) return;
    trace_alloc();
    pair_fill(tracer.blk_x, tracer.blk_y, eval.cur_level, tracer.walk_x, tracer.walk_y, tracer.walk_level);
    if (eval.cur_level < tracer.walk_level) pair_swap_ends();
    // The pair is now a start pair; its twin waiting in ucopl is not needed.
    if (trace_insert(pairs.oplt) && twin_in(pairs.ucopl)) drop(pairs.ucopl);
    tracer.walk_x = tracer.blk_x;
    tracer.walk_y = tracer.blk_y;
    tracer.walk_level = eval.cur_level;
  }
}

void walk_both() {
  const int16_t e = pairs.pe_cur;
  tracer.walk_x = pairs.pe_x2[e];
  tracer.walk_y = pairs.pe_y2[e];
  tracer.walk_level = pairs.pe_l2[e];
  tracer.step_dx = static_cast<int16_t>(pairs.pe_x2[e] - pairs.pe_x1[e]);
  tracer.step_dy = static_cast<int16_t>(pairs.pe_y2[e] - pairs.pe_y1[e]);
  walk_line();
  tracer.walk_x = pairs.pe_x1[e];
  tracer.walk_y = pairs.pe_y1[e];
  tracer.walk_level = pairs.pe_l1[e];
  tracer.step_dx = static_cast<int16_t>(pairs.pe_x1[e] - pairs.pe_x2[e]);
  tracer.step_dy = static_cast<int16_t>(pairs.pe_y1[e] - pairs.pe_y2[e]);
  walk_line();
  pairs.pe_cur = e;
}

void open_pair() {
  if (trace_insert(pairs.oplt)) walk_both();
}

void add_to_opl() {
  if (!trace_insert(pairs.opl)) return;
  if (block_size <= 1) {
    // After the last pass no seeds are needed.
    pairs.pe_cursor = pairs.opl;
    list_free_all();
    pairs.opl = 0;
  }
}

// Files pe_cur into apl and a clone of it into opl.
static void file_marker() {
  if (!trace_insert(pairs.apl)) return;
  pairs.pe_cmp_a = pairs.pe_cur;
  trace_clone();
  add_to_opl();
}

void match_start_pairs() {
  const int16_t e = pairs.pe_cur;
  if (twin_in(pairs.ucopl)) {
    take_out(pairs.ucopl);
    open_pair();
    pairs.pe_cur = e;
  }
  if (twin_in(pairs.oplt)) {
    drop(pairs.oplt);
    pairs.pe_cmp = 0;
  }
}

// A new pair that is no start pair first meets its twin, if one waits: a
// forward pair cancels against a marker in apl (the square it leads into
// was examined), a backward pair against a forward pair waiting in fpl.
static void file_pair(bool forward) {
  match_start_pairs();
  if (pairs.pe_cmp != 0) {
    int16_t& twins = forward ? pairs.apl : pairs.fpl;
    pairs.pe_cursor = twins;
    list_cancel();
    if (pairs.pe_cur == 0) {
      twins = pairs.pe_cursor;
      return;
    }
    walk_both();
  }
  if (forward)
    trace_insert(pairs.fpl);
  else
    file_marker();
}

void file_forward() { file_pair(true); }

void file_backward() { file_pair(false); }

void start_trace() {
  finger_first(pairs.oplt);
  const int16_t o = pairs.oplt;
  pairs.pe_cmp_a = o;
  trace_clone();
  add_to_opl();
  pairs.pe_cmp_a = o;
  trace_clone();
  trace_insert(pairs.apl);
}

void advance_pair() {
  const int16_t e = pairs.pe_cur;
  const int16_t ax = pairs.pe_x1[e], ay = pairs.pe_y1[e], al = pairs.pe_l1[e];
  const int16_t bx = pairs.pe_x2[e], by = pairs.pe_y2[e], bl = pairs.pe_l2[e];
  tracer.step_dx = static_cast<int16_t>(by - ay);
  tracer.step_dy = static_cast<int16_t>(ax - bx);
  pair_release(e);
  const int16_t cx = static_cast<int16_t>(ax + tracer.step_dx), cy = static_cast<int16_t>(ay + tracer.step_dy);
  const int16_t dx = static_cast<int16_t>(bx + tracer.step_dx), dy = static_cast<int16_t>(by + tracer.step_dy);
  tracer.blk_x = cx;
  tracer.blk_y = cy;
  eval_block();
  const int16_t cl = eval.cur_level;
  tracer.blk_x = dx;
  tracer.blk_y = dy;
  eval_block();
  const int16_t dl = eval.cur_level;

  // Around the square in the order A-C, C-D, D-B: a pair whose higher end
  // comes first leads out of the square.
  const int16_t edges[3][6] = {{ax, ay, al, cx, cy, cl}, {cx, cy, cl, dx, dy, dl}, {dx, dy, dl, bx, by, bl}};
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
