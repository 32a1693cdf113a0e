// The Z-100 colour video as shown: the three planes combined into one
// eight-colour picture, with the console cursor on request.
#include "machine/z100_video.h"
#include <array>
#include <cstring>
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
  // Eight pixels at a time: each plane's byte spread over eight bytes, one
  // a pixel (the leftmost first), and the planes' bits put together.
  static const auto spread = [] {
    std::array<std::array<uint8_t, 8>, 256> s{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) s[size_t(b)][size_t(i)] = uint8_t(b >> (7 - i) & 1);
    return s;
  }();
  for (int y = 0; y < 225; ++y) {
    const uint16_t row = z100_plane_row(y);
    for (int col = 0; col < 80; ++col) {
      uint64_t p0, p1, p2;
      std::memcpy(&p0, spread[z100_plane[0][row + col]].data(), 8);
      std::memcpy(&p1, spread[z100_plane[1][row + col]].data(), 8);
      std::memcpy(&p2, spread[z100_plane[2][row + col]].data(), 8);
      const uint64_t eight = p0 | p1 << 1 | p2 << 2;
      std::memcpy(&out.pixels[size_t(y) * 640 + size_t(col) * 8], &eight, 8);
    }
  }
  // The console cursor: an underline in the last two rows of its 8 x 9 cell.
  if (with_cursor && cursor_shown)
    for (int r = 7; r < 9; ++r)
      for (int b = 0; b < 8; ++b) out.pixels[(cursor_row * 9 + r) * 640 + cursor_col * 8 + b] = 7;
}
