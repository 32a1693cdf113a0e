// Boundary search and contour tracing in passes of halving block size.
#pragma once
#include <cstdint>

extern int16_t peak_x, peak_y, peak_level, peak_bx, peak_by, prev_peak_bx, prev_peak_by;
extern int16_t blk_x, blk_y;

void eval_block();
void bisect_pair();
void start_pass();
void trace_image();

// Working registers of the bisection, the walks and the advances.
extern int16_t low_x, low_y, low_level, high_x, high_y, high_level, threshold;
extern int16_t walk_x, walk_y, walk_level, step_dx, step_dy;

void refine_seed();
void walk_line();
void walk_both();
void open_pair();
void advance_pair();
void match_start_pairs();
void file_forward();
void file_backward();
void add_to_opl();
void start_trace();

// 1: trace exactly as the pass rules alone say, where a duplicate pair
// stops the program ("inserting duplicate"). 0 (the default): the mended
// tracer, which keeps every image the plain rules complete byte for byte
// and finishes the others (see trace_trial.cpp).
extern int16_t trace_as_specified;
// What the mends did since the program started, for tests.
extern long trace_trials;               // passes tried out before they were run
extern long trace_dropped_duplicates;   // duplicate filings dropped
extern long trace_peak_mends;           // passes whose stale peak seeds were re-read
extern long trace_pass_clears;          // passes given up (last resort)
