// The mends of the tracer, which keep it from stopping the program or
// running for ever on valid views while leaving every image that the
// unmended tracer completes byte for byte as that one makes it.
//
// - A duplicate filing is dropped instead of stopping the program. In the
//   unmended tracer a duplicate is always fatal, so this changes nothing
//   that completes. It is what a diagonal seed end needs: when the peak
//   block moves to another quarter of its old block, the seed whose end 1
//   moved can refine to the very pair the next seed gives.
// - When the peak block moves, a seed whose end 2 sits on the old peak
//   block still carries the old peak's level, although that block now has
//   a level of its own. The stale level makes a boundary that is not there,
//   and a contour can be traced a second lap until a duplicate (or nothing)
//   stops it. Such a pass is first tried out without drawing, writing or
//   polling; only when the trial does not complete unmended are those
//   ends re-read (a seed whose end 2 is then not below end 1 is
//   dropped). The re-read seeds are what an interruption writes, so a
//   resumed image goes on exactly as the uninterrupted one.
// - A pass that runs far longer than any pass can is given up as a last
//   resort: its open lists are emptied and the next pass begins.
#include "display/display.h"
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"

int16_t trace_unmended = 0;
int16_t trace_trial = TRIAL_NONE;
long trace_trials = 0;
long trace_dropped_duplicates = 0;
long trace_peak_mends = 0;
long trace_pass_clears = 0;

// A trial fails where the pool would run out, instead of stopping the program.
static void trial_needs_an_element() {
  if (trace_trial != TRIAL_NONE && pairs.PLFREE == 0 && pairs.pe_top >= PAIR_POOL_SIZE) throw trace_trial_failed{};
}

void trace_alloc() {
  trial_needs_an_element();
  pair_alloc();
}

void trace_clone() {
  trial_needs_an_element();
  pair_clone();
}

bool trace_insert(int16_t& finger) {
  pairs.pe_cursor = finger;
  list_find();
  if (pairs.pe_cmp != 0) {
    list_link();
    finger = pairs.pe_cursor;
    return true;
  }
  if (trace_trial == TRIAL_UNMENDED) throw trace_trial_failed{};
  if (trace_unmended) {
    con_puts("inserting duplicate");
    fatal_error();
  }
  pair_release(pairs.pe_cur);
  if (trace_trial == TRIAL_NONE) ++trace_dropped_duplicates;
  return false;
}

void trace_pass_begin() {
  // A sound pass takes less than one step a block: of 1,500 views of both
  // machines (2 to 16 bands, widths from 3 down to 0.00003) none took more
  // than 0.75, a fifth of what this allows. A pass of a state that no image
  // leaves runs to the limit, so the limit is what resuming one costs.
  const long across = scr_width() / block_size + 3, down = scr_height() / block_size + 3;
  tracer.pass_steps = 0;
  tracer.pass_step_limit = 4 * across * down + 64 * static_cast<long>(list_count(pairs.oldopl)) + 4096;
}

static void give_up_pass() {
  int16_t* const fingers[] = {&pairs.oldopl, &pairs.ucopl, &pairs.oplt, &pairs.fpl};
  for (int16_t* finger : fingers) {
    pairs.pe_cursor = *finger;
    list_free_all();
    *finger = 0;
  }
}

void trace_count_step() {
  if (++tracer.pass_steps <= tracer.pass_step_limit) return;
  if (trace_trial != TRIAL_NONE) throw trace_trial_failed{};
  if (trace_unmended) {
    // The unmended tracer has no guard here; tests that compare with it
    // must not wait for ever.
    con_puts("pass does not end");
    fatal_error();
  }
  ++trace_pass_clears;
  give_up_pass();
}

// Everything a trial changes: the real run starts from the same state.
static struct {
  pair_state pairs;
  trace_state tracer;
  eval_state eval;
} saved;

bool trace_pass_completes(trace_trial_mode mode) {
  ++trace_trials;
  saved.pairs = pairs;
  saved.tracer = tracer;
  saved.eval = eval;
  trace_trial = mode;
  bool completes = true;
  try {
    while (pairs.oldopl != 0) {
      refine_seed();
      trace_count_step();
    }
    while (trace_step()) {
    }
  } catch (const trace_trial_failed&) {
    completes = false;
  }
  trace_trial = TRIAL_NONE;
  pairs = saved.pairs;
  tracer = saved.tracer;
  eval = saved.eval;
  return completes;
}

static bool sits_on_old_peak(int16_t e) {
  return pairs.pe_x2[e] == tracer.prev_peak_bx && pairs.pe_y2[e] == tracer.prev_peak_by;
}

// Re-reads the level of every seed end 2 on the old peak block; drops the
// seeds that are then no boundary.
static void reread_peak_seeds() {
  int16_t e = list_first_of(pairs.oldopl);
  while (e != 0) {
    const int16_t next = pairs.pe_next[e];
    if (sits_on_old_peak(e)) {
      tracer.blk_x = pairs.pe_x2[e];
      tracer.blk_y = pairs.pe_y2[e];
      eval_block();
      if (eval.cur_level < pairs.pe_l1[e]) {
        pairs.pe_l2[e] = eval.cur_level;
      } else {
        pairs.pe_cursor = e;
        drop(pairs.oldopl);
      }
    }
    e = next;
  }
}

void trace_check_peak_seeds() {
  if (trace_unmended || trace_trial != TRIAL_NONE) return;
  if (tracer.prev_peak_bx == tracer.peak_bx && tracer.prev_peak_by == tracer.peak_by) return;
  bool stale = false;
  for (int16_t e = list_first_of(pairs.oldopl); e != 0 && !stale; e = pairs.pe_next[e]) stale = sits_on_old_peak(e);
  if (!stale || trace_pass_completes(TRIAL_UNMENDED)) return;
  ++trace_peak_mends;
  reread_peak_seeds();
  if (trace_pass_completes(TRIAL_MENDED)) return;
  ++trace_pass_clears;
  give_up_pass();
}
