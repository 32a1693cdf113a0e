// The screenshot of the window's F12 and of the web page's button: the
// shown picture at the 4:3 shape of the display, as an indexed image.
// Inline: the window is a module of its own, which takes nothing from the
// program that the program does not use itself.
#pragma once
#include <cstddef>
#include "machine/screen.h"

// The size of the screenshot.
constexpr int shot_width = 1280, shot_height = 960;

// Nearest-neighbour scaling of the indexed picture to the screenshot's size.
inline screen_image screenshot_scaled(const screen_image& in) {
  screen_image out;
  out.width = shot_width;
  out.height = shot_height;
  out.palette = in.palette;
  out.pixels.resize(static_cast<size_t>(shot_width) * shot_height);
  for (int y = 0; y < shot_height; ++y) {
    const uint8_t* src = in.pixels.data() + static_cast<size_t>(y * in.height / shot_height) * in.width;
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * shot_width;
    for (int x = 0; x < shot_width; ++x) dst[x] = src[x * in.width / shot_width];
  }
  return out;
}
