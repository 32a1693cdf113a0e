/*
 * Stretches or shrinks an indexed picture to the screenshot's fixed size, copying palette indices
 * unblended.
 */
#include "frontend/screenshot.h"
#include <cstddef>

screen_image screenshot_scaled(const screen_image& in) {
  screen_image out;
  out.width = shot_width;
  out.height = shot_height;
  out.palette = in.palette;
  out.pixels.resize(size_t(shot_width) * shot_height);
  for (int y = 0; y < shot_height; ++y) {
    // Rounding down keeps the row in range: of 200 rows, y = 959 takes 199.
    const uint8_t* src = in.pixels.data() + size_t(y * in.height / shot_height) * in.width;
    uint8_t* dst = out.pixels.data() + size_t(y) * shot_width;
    for (int x = 0; x < shot_width; ++x) dst[x] = src[x * in.width / shot_width];
  }
  return out;
}
