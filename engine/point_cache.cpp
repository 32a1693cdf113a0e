// The point cache: 121 direct-mapped slots that answer repeated requests
// for the same corner pixel without iterating it again.
#include "engine/eval.h"

void cache_clear() {
  // Only the level word marks a slot empty; x and y keep their contents.
  for (int16_t& level : eval.cache_level) level = -1;
}

void cache_lookup() {
  eval.cache_slot = cache_slot_of(eval.cur_px, eval.cur_py);
  if (eval.cache_x[eval.cache_slot] == eval.cur_px && eval.cache_y[eval.cache_slot] == eval.cur_py)
    eval.cur_level = eval.cache_level[eval.cache_slot];
  else
    eval.cur_level = -1;
}

void cache_store() {
  eval.cache_x[eval.cache_slot] = eval.cur_px;
  eval.cache_y[eval.cache_slot] = eval.cur_py;
  eval.cache_level[eval.cache_slot] = eval.cur_level;
}

void pixel_level() {
  cache_lookup();
  if (eval.cur_level != -1) return;
  pixel_to_point();
  eval.point_of_pixel = 1;
  iterate();
  eval.point_of_pixel = 0;
  cache_store();
}
