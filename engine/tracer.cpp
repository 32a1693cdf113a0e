// Boundary search and contour tracing: the passes of halving block size,
// the evaluation and drawing of blocks, and the key poll between steps.
#include "engine/tracer.h"

#include "display/display.h"
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/orbit.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "shell/shell.h"

int16_t peak_x, peak_y, peak_level, peak_bx, peak_by, prev_peak_bx, prev_peak_by;
int16_t blk_x, blk_y;
int16_t low_x, low_y, low_level, high_x, high_y, high_level, threshold;
int16_t walk_x, walk_y, walk_level, step_dx, step_dy;

// True when pixel_level has the level of (x, y) without iterating: in the
// point cache, or its count kept.
static bool level_at_hand(int16_t x, int16_t y) {
  if (iterate_plain_only) return false;
  return cache_has(x, y) || eval_ahead_has(x, y);
}

void eval_block() {
  if (blk_x < 0 || blk_x >= scr_width() || blk_y < 0 || blk_y >= scr_height()) {
    cur_level = 0;
    return;
  }
  // A trial of the pass draws and writes nothing.
  const bool drawing = trace_trial == TRIAL_NONE;
  const int16_t x2 = static_cast<int16_t>(blk_x + block_size - 1);
  const int16_t y2 = static_cast<int16_t>(blk_y + block_size - 1);
  const bool peak = blk_x == peak_bx && blk_y == peak_by;
  int16_t old = 0;
  if (drawing) {
    // The mark colour shows the block as being computed. A block whose
    // level is at hand is drawn in its colour at once: the mark, covered
    // by the same rectangle before anything could look, would show for
    // no time at all.
    old = scr_get_pixel(blk_x, blk_y);
    const int16_t colors = scr_colors();
    if (!peak && !level_at_hand(blk_x, blk_y))
      scr_fill_rect(blk_x, blk_y, x2, y2, static_cast<int16_t>((old + colors / 2) % colors));
  }
  if (peak) {
    cur_level = peak_level;
  } else {
    cur_px = blk_x;
    cur_py = blk_y;
    pixel_level();
  }
  if (!drawing) return;
  const int16_t color = level_color[cur_level];
  if (color != old) {
    put_value(color);
    put_x(blk_x);
    put_y(blk_y);
  }
  scr_fill_rect(blk_x, blk_y, x2, y2, color);
}

static int16_t abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

void bisect_pair() {
  while (abs16(static_cast<int16_t>(low_x - high_x)) > block_size ||
         abs16(static_cast<int16_t>(low_y - high_y)) > block_size) {
    blk_x = snap_to_block(static_cast<int16_t>(static_cast<int16_t>(low_x + high_x) >> 1));
    blk_y = snap_to_block(static_cast<int16_t>(static_cast<int16_t>(low_y + high_y) >> 1));
    eval_block();
    if (cur_level < threshold) {
      low_x = blk_x;
      low_y = blk_y;
      low_level = cur_level;
    } else {
      high_x = blk_x;
      high_y = blk_y;
      high_level = cur_level;
    }
  }
  if (low_x != high_x && low_y != high_y) {
    blk_x = low_x;
    blk_y = high_y;
    eval_block();
    if (cur_level < threshold) {
      low_y = high_y;
      low_level = cur_level;
    } else {
      high_x = low_x;
      high_level = cur_level;
    }
  }
}

void start_pass() {
  put_control(block_size);
  prev_peak_bx = peak_bx;
  prev_peak_by = peak_by;
  peak_bx = snap_to_block(peak_x);
  peak_by = snap_to_block(peak_y);
  eval_ahead_pass();
  blk_x = peak_bx;
  blk_y = peak_by;
  eval_block();
  oldopl = opl;
  opl = 0;
  trace_pass_begin();
  trace_check_peak_seeds();
}

bool trace_step() {
  if (fpl != 0) {
    pe_cursor = fpl;
    list_first();
    list_unlink();
    fpl = pe_cursor;
    advance_pair();
  } else if (oplt != 0) {
    start_trace();
    pe_cursor = oplt;
    list_first();
    list_unlink();
    oplt = pe_cursor;
    advance_pair();
  } else if (ucopl != 0) {
    pe_cursor = ucopl;
    list_first();
    list_unlink();
    ucopl = pe_cursor;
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
  trace_pass_begin();
  for (;;) {
    if (key_pending()) {
      image_interrupt();
      return;
    }
    if (oldopl != 0) {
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
