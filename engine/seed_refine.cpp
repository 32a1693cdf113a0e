// Refining a seed of the previous pass into pairs of neighbouring blocks of
// the current size, one for each level step between its two ends.
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine/tracer.h"

void refine_seed() {
  finger_first(pairs.oldopl);
  const int16_t o = pairs.oldopl;
  // The seed leaves oldopl before its end 1 may move: no list ever holds
  // an element whose key has changed. Nothing else touches oldopl meanwhile,
  // so this ends as taking it out after the refining would.
  take_out(pairs.oldopl);
  tracer.low_x = pairs.pe_x2[o];
  tracer.low_y = pairs.pe_y2[o];
  tracer.low_level = pairs.pe_l2[o];
  // End 1 on the old peak block moves onto the block that holds the peak in
  // this pass, which is the one eval_block gives the peak's level.
  if (pairs.pe_x1[o] == tracer.prev_peak_bx && pairs.pe_y1[o] == tracer.prev_peak_by) {
    pairs.pe_x1[o] = tracer.peak_bx;
    pairs.pe_y1[o] = tracer.peak_by;
  }
  for (;;) {
    tracer.high_x = pairs.pe_x1[o];
    tracer.high_y = pairs.pe_y1[o];
    tracer.high_level = pairs.pe_l1[o];
    tracer.threshold = static_cast<int16_t>(tracer.low_level + 1);
    bisect_pair();
    trace_alloc();
    pair_fill(tracer.high_x, tracer.high_y, tracer.high_level, tracer.low_x, tracer.low_y, tracer.low_level);
    trace_insert(pairs.ucopl);
    if (pairs.pe_l1[o] <= tracer.high_level) break;
    tracer.low_x = tracer.high_x;
    tracer.low_y = tracer.high_y;
    tracer.low_level = tracer.high_level;
  }
  pairs.pe_cursor = pairs.oldopl;
  pair_release(o);
}
