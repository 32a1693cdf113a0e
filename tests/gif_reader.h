// Recordings read back with giflib, as a viewer shows them: the picture
// after each frame (drawn over the one before) and how long it stays.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "machine/screen.h"

struct gif_movie {
  bool ok = false;  // giflib read the file to its end
  std::string error;
  int width = 0, height = 0;
  bool loops = false;                        // the NETSCAPE2.0 loop for ever
  std::vector<std::vector<uint32_t>> shown;  // 0xRRGGBB per pixel after each frame
  std::vector<int> delays;                   // hundredths of a second, per frame
  std::vector<bool> draws;                   // false: a frame that only waits (its one pixel transparent)
  std::vector<bool> own_palette;             // the frame has its own colour table
  std::vector<int> left, top, w, h;          // each frame's rectangle
};
gif_movie read_gif(const std::string& path);

// A screen's colours at the recording's size, scaled as the recorder scales
// (nearest neighbour, as the window's screenshots).
std::vector<uint32_t> scaled_colours(const screen_image& img, int width, int height);
// The first frame at or after `from` that shows `want`; -1 when none does.
int frame_showing(const gif_movie& m, const std::vector<uint32_t>& want, int from = 0);
