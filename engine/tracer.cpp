// Boundary search and contour tracing: the passes of halving block size,
// the evaluation and drawing of blocks, and the key poll between steps.
#include "engine/tracer.h"

#include "display/display.h"
#include "engine/eval.h"
#include "engine/eval_ahead.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/pass_drawn.h"
#include "engine/trace_internal.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/shell.h"

trace_state tracer;
void (*eval_block_watch)(int16_t old_color);

// True when pixel_level has the level of (x, y) without iterating: in the
// point cache, or its count kept.
static bool level_at_hand(int16_t x, int16_t y) {
  if (iterate_plain_only) return false;
  return cache_has(x, y) || eval_ahead_has(x, y);
}

void eval_block() {
  if (tracer.blk_x < 0 || tracer.blk_x >= scr_width() || tracer.blk_y < 0 || tracer.blk_y >= scr_height()) {
    eval.cur_level = 0;
    return;
  }
  // A trial of the pass draws and writes nothing.
  const bool drawing = trace_trial == TRIAL_NONE;
  const int16_t x2 = static_cast<int16_t>(tracer.blk_x + block_size - 1);
  const int16_t y2 = static_cast<int16_t>(tracer.blk_y + block_size - 1);
  const bool peak = tracer.blk_x == tracer.peak_bx && tracer.blk_y == tracer.peak_by;
  // A block whose colour the passes' drawing knows is not read back, and
  // not marked (the mark, drawn over before anything could look, would
  // show for no time at all); one that shows its new colour already is
  // not drawn again.
  const int16_t shown = drawing ? pass_drawn_color(tracer.blk_x, tracer.blk_y) : -1;
  int16_t old = shown;
  if (drawing && shown < 0) {
    // The mark colour shows the block as being computed. A block whose
    // level is at hand is drawn in its colour at once: the mark, covered
    // by the same rectangle before anything could look, would show for
    // no time at all.
    old = scr_get_pixel(tracer.blk_x, tracer.blk_y);
    const int16_t colors = scr_colors();
    if (!peak && !level_at_hand(tracer.blk_x, tracer.blk_y))
      scr_fill_rect(tracer.blk_x, tracer.blk_y, x2, y2, static_cast<int16_t>((old + colors / 2) % colors));
  }
  if (peak) {
    eval.cur_level = tracer.peak_level;
  } else {
    eval.cur_px = tracer.blk_x;
    eval.cur_py = tracer.blk_y;
    pixel_level();
  }
  if (!drawing) {
    if (eval_block_watch) eval_block_watch(-1);
    return;
  }
  const int16_t color = level_color[eval.cur_level];
  if (color != old) {
    put_value(color);
    put_x(tracer.blk_x);
    put_y(tracer.blk_y);
  }
  if (color == shown)
    scr_fill_rect_shown();
  else
    scr_fill_rect(tracer.blk_x, tracer.blk_y, x2, y2, color);
  pass_drawn_note(tracer.blk_x, tracer.blk_y, x2, y2, color);
  if (eval_block_watch) eval_block_watch(old);
}

void bisect_pair() {
  while (crt_abs16(static_cast<int16_t>(tracer.low_x - tracer.high_x)) > block_size ||
         crt_abs16(static_cast<int16_t>(tracer.low_y - tracer.high_y)) > block_size) {
    tracer.blk_x = snap_to_block(static_cast<int16_t>(static_cast<int16_t>(tracer.low_x + tracer.high_x) >> 1));
    tracer.blk_y = snap_to_block(static_cast<int16_t>(static_cast<int16_t>(tracer.low_y + tracer.high_y) >> 1));
    eval_block();
    if (eval.cur_level < tracer.threshold) {
      tracer.low_x = tracer.blk_x;
      tracer.low_y = tracer.blk_y;
      tracer.low_level = eval.cur_level;
    } else {
      tracer.high_x = tracer.blk_x;
      tracer.high_y = tracer.blk_y;
      tracer.high_level = eval.cur_level;
    }
  }
  if (tracer.low_x != tracer.high_x && tracer.low_y != tracer.high_y) {
    tracer.blk_x = tracer.low_x;
    tracer.blk_y = tracer.high_y;
    eval_block();
    if (eval.cur_level < tracer.threshold) {
      tracer.low_y = tracer.high_y;
      tracer.low_level = eval.cur_level;
    } else {
      tracer.high_x = tracer.low_x;
      tracer.high_level = eval.cur_level;
    }
  }
}

void start_pass() {
  pass_drawn_clear();
  put_control(block_size);
  tracer.prev_peak_bx = tracer.peak_bx;
  tracer.prev_peak_by = tracer.peak_by;
  tracer.peak_bx = snap_to_block(tracer.peak_x);
  tracer.peak_by = snap_to_block(tracer.peak_y);
  eval_ahead_pass();
  tracer.blk_x = tracer.peak_bx;
  tracer.blk_y = tracer.peak_by;
  eval_block();
  pairs.oldopl = pairs.opl;
  pairs.opl = 0;
  trace_pass_begin();
  trace_check_peak_seeds();
}

bool trace_step() {
  if (pairs.fpl != 0) {
    take_first(pairs.fpl);
    advance_pair();
  } else if (pairs.oplt != 0) {
    start_trace();
    take_first(pairs.oplt);
    advance_pair();
  } else if (pairs.ucopl != 0) {
    take_first(pairs.ucopl);
    open_pair();
  } else {
    return false;
  }
  trace_count_step();
  return true;
}

// Polls the keyboard; a pending key interrupts the image (the key stays
// pending for the view menu).
static bool key_pending() {
  kbd_poll();
  return kbd_key != 0;
}

void trace_image() {
  const pass_drawn_scope drawn;
  trace_pass_begin();
  for (;;) {
    if (key_pending()) {
      image_interrupt();
      return;
    }
    if (pairs.oldopl != 0) {
      refine_seed();
      trace_count_step();
      continue;
    }
    for (;;) {
      if (key_pending()) {
        image_interrupt();
        return;
      }
      if (!trace_step()) break;
    }
    put_value(-1);
    put_control(-1);
    set_block_size(static_cast<int16_t>(block_size >> 1));
    if (block_size == 0) {
      put_control(-1);
      image_finish();
      return;
    }
    start_pass();
  }
}
