// What korvitus-pid xray finds out of how a picture was made, and its
// picture of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine/screen.h"

// The work of one pass (or, first, of the peak search, block size 0).
struct xray_pass {
  int16_t size = 0;
  long blocks = 0;          // blocks evaluated and drawn
  long tried = 0;           // blocks evaluated in trials of the pass, which draw nothing
  long points = 0;          // points iterated (those the point cache did not know)
  uint64_t iterations = 0;  // their iterations
  long pixels = 0;          // pixels that got their colour as the corner of one of its blocks
};

struct xray_result {
  int width = 0, height = 0;
  std::vector<xray_pass> passes;  // [0]: the peak search
  // For each pixel, the pass (index in passes) of the last block drawn
  // over it, and whether the pixel was that block's corner: evaluated.
  std::vector<uint8_t> pass_of, evaluated;
  long filled = 0;        // pixels filled without being evaluated
  long every_points = 0;  // every pixel of the screen computed
  uint64_t every_iterations = 0;
  screen_image picture;  // the picture as it was computed again
};

// The x-ray as an indexed PNG's pixels: the picture region `scale` times,
// a legend below it.
screen_image xray_picture(const xray_result& x, int scale);
