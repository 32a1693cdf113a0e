// The display as shown: an indexed picture at the emulated resolution.
#pragma once
#include <cstdint>
#include <vector>

struct screen_image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;     // width * height colour indices
  std::vector<uint32_t> palette;   // 0xRRGGBB per index
};

// The screen as it is now (text mode 3: 640 x 200; mode 4: 320 x 200;
// Z-100: 640 x 225), with the text cursor drawn when it is shown.
void screen_capture(screen_image& out, bool with_cursor = false);
