// The Z-100 colour video as shown: the three planes combined into one
// eight-colour picture, with the console cursor on request.
#include "machine/z100_video.h"
#include "machine/memory.h"
#include "machine/video_bios.h"

namespace {

// 0 black, 1 blue, 2 red, 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white.
const uint32_t z100_palette[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                                  0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};

}  // namespace

void z100_screen_capture(screen_image& out, bool with_cursor) {
  out.width = 640;
  out.height = 225;
  out.pixels.resize(640 * 225);
  out.palette.assign(z100_palette, z100_palette + 8);
  for (int y = 0; y < 225; ++y) {
    uint16_t row = z100_plane_row(y);
    for (int x = 0; x < 640; ++x) {
      uint16_t at = uint16_t(row + (x >> 3));
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      out.pixels[y * 640 + x] = uint8_t(((z100_plane[0][at] & bit) ? 1 : 0) | ((z100_plane[1][at] & bit) ? 2 : 0) |
                                        ((z100_plane[2][at] & bit) ? 4 : 0));
    }
  }
  // The console cursor: an underline in the last two rows of its 8 x 9 cell.
  if (with_cursor && cursor_shown)
    for (int r = 7; r < 9; ++r)
      for (int b = 0; b < 8; ++b) out.pixels[(cursor_row * 9 + r) * 640 + cursor_col * 8 + b] = 7;
}
