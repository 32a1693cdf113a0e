// Boundary search and contour tracing in passes of halving block size.
#pragma once
#include <cstdint>

extern int16_t peak_x, peak_y, peak_level, peak_bx, peak_by, prev_peak_bx, prev_peak_by;
extern int16_t blk_x, blk_y;

void eval_block();
void bisect_pair();
void start_pass();
void trace_image();
