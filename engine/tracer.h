// Boundary search and contour tracing in passes of halving block size.
#pragma once
#include <cstdint>

// The tracer's registers. A trial of a pass saves and restores them whole.
struct trace_state {
  // The peak's pixel and level, and the block that holds it in this pass
  // (peak_bx, peak_by) and in the one before.
  int16_t peak_x, peak_y, peak_level, peak_bx, peak_by, prev_peak_bx, prev_peak_by;
  // The corner of the block eval_block evaluates.
  int16_t blk_x, blk_y;
  // The bisection: its low end below threshold, its high end at or above.
  int16_t low_x, low_y, low_level, high_x, high_y, high_level, threshold;
  // A walk's point and level, and the step of a walk or an advance.
  int16_t walk_x, walk_y, walk_level, step_dx, step_dy;
  // The steps of the pass so far, and the most a sound pass can take.
  long pass_steps, pass_step_limit;
  bool operator==(const trace_state&) const = default;
};
extern trace_state tracer;

// Evaluates, draws and records the block at blk_x, blk_y. Reads blk_x,
// blk_y, the peak block and peak_level; sets cur_level (0 off the screen)
// and the evaluation registers of pixel_level.
void eval_block();
// Called, when set, at the end of every evaluation of a block on the screen
// (korvitus-pid xray watches how a picture is made): blk_x, blk_y,
// block_size and cur_level say which and what; `old_color` is the colour
// its corner showed before (the block was recorded when that differs from
// its new colour), or -1 in a trial of a pass, which draws nothing.
extern void (*eval_block_watch)(int16_t old_color);
// Closes in on the level step between the low and the high end until the
// two are 4-neighbours. Reads threshold; sets the ends, blk_x, blk_y.
void bisect_pair();
// Starts a pass of block_size: its mark in the file, the peak block moved
// into this pass's grid and drawn, opl handed over to oldopl. Sets the
// peak blocks, oldopl, opl, pass_steps.
void start_pass();
// Runs the passes until the image is complete or a key is pending, and
// ends the image either way (image_finish or image_interrupt).
void trace_image();

// Refines the smallest seed of oldopl into ucopl, one pair for each level
// step between its ends, and releases it. Sets the bisection's registers.
void refine_seed();
// Walks from walk_x, walk_y by step_dx, step_dy while the level changes at
// every step, filing a start pair into oplt for each change (its twin in
// ucopl is released). Sets the walk registers, blk_x, blk_y.
void walk_line();
// Walks away from pe_cur along its axis, from each end. pe_cur is left as
// it was.
void walk_both();
// Files pe_cur into oplt and walks from it.
void open_pair();
// Advances pe_cur (released) through the square ahead of it and files the
// pairs on the square's other three edges. Sets step_dx, step_dy.
void advance_pair();
// Meets pe_cur's twin among the start pairs: one in ucopl is opened, one
// in oplt is released. Sets pe_cmp to 0 when oplt held a twin.
void match_start_pairs();
// Files the new forward pair pe_cur: into fpl, or cancelled against apl.
void file_forward();
// Files the new backward pair pe_cur: into apl with a clone into opl, or
// cancelled against fpl.
void file_backward();
// Files pe_cur into opl; in the last pass opl is emptied instead.
void add_to_opl();
// Starts the trace of the smallest start pair: a clone into opl and one
// into apl. Sets oplt's finger to that start pair.
void start_trace();

// 1: the tracer without its mends. A duplicate filing stops the program
// ("inserting duplicate"), seeds on the old peak block are never re-read,
// and a pass that does not end stops it too. 0 (the default): the mended
// tracer, which makes every image the unmended one completes byte for
// byte as that one does, and completes the others (see trace_trial.cpp).
extern int16_t trace_unmended;
// What the mends did since the program started, for tests.
extern long trace_trials;              // passes tried out before they were run
extern long trace_dropped_duplicates;  // duplicate filings dropped
extern long trace_peak_mends;          // passes whose stale peak seeds were re-read
extern long trace_pass_clears;         // passes given up (last resort)
