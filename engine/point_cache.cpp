// The point cache: 121 direct-mapped slots that answer repeated requests
// for the same corner pixel without iterating it again.
#include "engine/eval.h"

int16_t cache_x[121], cache_y[121], cache_level[121];
int16_t cache_slot;

void cache_clear() {
  // Only the level word marks a slot empty; x and y keep their contents.
  for (int16_t& level : cache_level) level = -1;
}

void cache_lookup() {
  cache_slot = cache_slot_of(cur_px, cur_py);
  if (cache_x[cache_slot] == cur_px && cache_y[cache_slot] == cur_py)
    cur_level = cache_level[cache_slot];
  else
    cur_level = -1;
}

void cache_store() {
  cache_x[cache_slot] = cur_px;
  cache_y[cache_slot] = cur_py;
  cache_level[cache_slot] = cur_level;
}

int16_t point_of_pixel;

void pixel_level() {
  cache_lookup();
  if (cur_level != -1) return;
  pixel_to_point();
  point_of_pixel = 1;
  iterate();
  point_of_pixel = 0;
  cache_store();
}
