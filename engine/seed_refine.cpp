// Refining a seed of the previous pass into pairs of neighbouring blocks of
// the current size, one for each level step between its two ends.
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"

void refine_seed() {
  pe_cursor = oldopl;
  list_first();
  oldopl = pe_cursor;
  const int16_t o = pe_cursor;
  low_x = pe_x2[o];
  low_y = pe_y2[o];
  low_level = pe_l2[o];
  // End 1 on the old peak block moves onto the block that holds the peak in
  // this pass, which is the one eval_block gives the peak's level.
  if (pe_x1[o] == prev_peak_bx && pe_y1[o] == prev_peak_by) {
    pe_x1[o] = peak_bx;
    pe_y1[o] = peak_by;
  }
  for (;;) {
    high_x = pe_x1[o];
    high_y = pe_y1[o];
    high_level = pe_l1[o];
    threshold = static_cast<int16_t>(low_level + 1);
    bisect_pair();
    trace_alloc();
    pair_fill(high_x, high_y, high_level, low_x, low_y, low_level);
    trace_insert(ucopl);
    if (pe_l1[o] <= high_level) break;
    low_x = high_x;
    low_y = high_y;
    low_level = high_level;
  }
  pe_cursor = oldopl;
  list_remove();
  oldopl = pe_cursor;
}
