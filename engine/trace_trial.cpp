// The mends of the tracer, which keep it from stopping the program or
// running for ever on valid views while leaving every image that the plain
// pass rules complete byte for byte as they make it.
//
// - A duplicate filing is dropped instead of stopping the program. Under
//   the plain rules a duplicate is always fatal, so this changes nothing
//   that completes. It is what a diagonal seed end needs: when the peak
//   block moves to another quarter of its old block, the seed whose end 1
//   moved can refine to the very pair the next seed gives.
// - When the peak block moves, a seed whose end 2 sits on the old peak
//   block still carries the old peak's level, although that block now has
//   a level of its own. The stale level makes a boundary that is not there,
//   and a contour can be traced a second lap until a duplicate (or nothing)
//   stops it. Such a pass is first tried out without drawing, writing or
//   polling; only when the trial does not complete under the plain rules
//   are those ends re-read (a seed whose end 2 is then not below end 1 is
//   dropped). The re-read seeds are what an interruption writes, so a
//   resumed image goes on exactly as the uninterrupted one.
// - A pass that runs far longer than any pass can is given up as a last
//   resort: its open lists are emptied and the next pass begins.
#include <cstring>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"

int16_t trace_as_specified = 0;
int16_t trace_trial = TRIAL_NONE;
long trace_trials = 0;
long trace_dropped_duplicates = 0;
long trace_peak_mends = 0;
long trace_pass_clears = 0;

static long pass_steps, pass_step_limit;

void trace_alloc() {
  if (trace_trial != TRIAL_NONE && PLFREE == 0 && pe_top >= PAIR_POOL_SIZE) throw trace_trial_failed{};
  pair_alloc();
}

void trace_clone() {
  if (trace_trial != TRIAL_NONE && PLFREE == 0 && pe_top >= PAIR_POOL_SIZE) throw trace_trial_failed{};
  pair_clone();
}

bool trace_insert(int16_t& finger) {
  pe_cursor = finger;
  list_find();
  if (pe_cmp != 0) {
    list_link();
    finger = pe_cursor;
    return true;
  }
  if (trace_trial == TRIAL_PLAIN) throw trace_trial_failed{};
  if (trace_as_specified) {
    con_puts("inserting duplicate");
    fatal_error();
  }
  pair_release(pe_cur);
  if (trace_trial == TRIAL_NONE) ++trace_dropped_duplicates;
  return false;
}

static long list_length(int16_t finger) {
  pe_cursor = finger;
  list_first();
  long n = 0;
  for (int16_t e = pe_cursor; e != 0; e = pe_next[e]) ++n;
  return n;
}

void trace_pass_begin() {
  // A sound pass advances each pair of blocks a few times at most.
  const long across = scr_width() / block_size + 3, down = scr_height() / block_size + 3;
  pass_steps = 0;
  pass_step_limit = 64 * across * down + 64 * 16 * list_length(oldopl) + 4096;
}

static void give_up_pass() {
  int16_t* const fingers[] = {&oldopl, &ucopl, &oplt, &fpl};
  for (int16_t* finger : fingers) {
    pe_cursor = *finger;
    list_free_all();
    *finger = 0;
  }
}

void trace_count_step() {
  if (++pass_steps <= pass_step_limit) return;
  if (trace_trial != TRIAL_NONE) throw trace_trial_failed{};
  if (trace_as_specified) {
    // The plain rules have no guard here; tests that compare with them
    // must not wait for ever.
    con_puts("pass does not end");
    fatal_error();
  }
  ++trace_pass_clears;
  give_up_pass();
}

// Everything a trial changes, kept so that the real run starts from the
// same state.
static int16_t* const pool_arrays[] = {pe_prev, pe_next, pe_x1, pe_y1, pe_l1, pe_x2, pe_y2, pe_l2};
static int16_t saved_pool[8][PAIR_POOL_SIZE];
static int16_t* const words[] = {
    &pe_cur, &pe_cursor, &pe_below, &pe_cmp_a, &pe_cmp_b, &pe_cmp, &pe_found, &pe_top, &PLFREE,
    &oldopl, &ucopl, &oplt, &opl, &fpl, &apl, &blk_x, &blk_y, &low_x, &low_y, &low_level,
    &high_x, &high_y, &high_level, &threshold, &walk_x, &walk_y, &walk_level, &step_dx, &step_dy,
    &cur_px, &cur_py, &iter_count, &cur_level, &cache_slot};
static int16_t saved_words[sizeof words / sizeof words[0]];
static int16_t saved_cache[3][121];
static float saved_cx, saved_cy;

static void save_state() {
  for (int a = 0; a < 8; ++a) std::memcpy(saved_pool[a], pool_arrays[a], sizeof(int16_t) * pe_top);
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) saved_words[i] = *words[i];
  std::memcpy(saved_cache[0], cache_x, sizeof cache_x);
  std::memcpy(saved_cache[1], cache_y, sizeof cache_y);
  std::memcpy(saved_cache[2], cache_level, sizeof cache_level);
  saved_cx = cur_cx;
  saved_cy = cur_cy;
}

static void restore_state() {
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i) *words[i] = saved_words[i];
  for (int a = 0; a < 8; ++a) std::memcpy(pool_arrays[a], saved_pool[a], sizeof(int16_t) * pe_top);
  std::memcpy(cache_x, saved_cache[0], sizeof cache_x);
  std::memcpy(cache_y, saved_cache[1], sizeof cache_y);
  std::memcpy(cache_level, saved_cache[2], sizeof cache_level);
  cur_cx = saved_cx;
  cur_cy = saved_cy;
}

// Runs the rest of the pass under the given rules without drawing, writing
// or polling, and puts everything back; true when it would complete.
static bool pass_completes(trace_trial_mode mode) {
  ++trace_trials;
  save_state();
  const long steps = pass_steps, limit = pass_step_limit;
  trace_trial = mode;
  bool completes = true;
  try {
    while (oldopl != 0) {
      refine_seed();
      trace_count_step();
    }
    while (trace_step()) {
    }
  } catch (const trace_trial_failed&) {
    completes = false;
  }
  trace_trial = TRIAL_NONE;
  pass_steps = steps;
  pass_step_limit = limit;
  restore_state();
  return completes;
}

static bool sits_on_old_peak(int16_t e) { return pe_x2[e] == prev_peak_bx && pe_y2[e] == prev_peak_by; }

// Re-reads the level of every seed end 2 on the old peak block; drops the
// seeds that are then no boundary.
static void reread_peak_seeds() {
  pe_cursor = oldopl;
  list_first();
  int16_t e = pe_cursor;
  while (e != 0) {
    const int16_t next = pe_next[e];
    if (sits_on_old_peak(e)) {
      blk_x = pe_x2[e];
      blk_y = pe_y2[e];
      eval_block();
      if (cur_level < pe_l1[e]) {
        pe_l2[e] = cur_level;
      } else {
        pe_cursor = e;
        list_remove();
        oldopl = pe_cursor;
      }
    }
    e = next;
  }
}

void trace_check_peak_seeds() {
  if (trace_as_specified || trace_trial != TRIAL_NONE) return;
  if (prev_peak_bx == peak_bx && prev_peak_by == peak_by) return;
  bool stale = false;
  pe_cursor = oldopl;
  list_first();
  for (int16_t e = pe_cursor; e != 0 && !stale; e = pe_next[e]) stale = sits_on_old_peak(e);
  if (!stale || pass_completes(TRIAL_PLAIN)) return;
  ++trace_peak_mends;
  reread_peak_seeds();
  if (pass_completes(TRIAL_MENDED)) return;
  ++trace_pass_clears;
  give_up_pass();
}
