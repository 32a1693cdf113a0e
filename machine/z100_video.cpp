// The Z-100 colour video as shown: the three planes combined into one
// eight-colour picture, with the console cursor on request.
#include "machine/z100_video.h"
#include <array>
#include <cstring>
#include "machine/memory.h"
#include "machine/video_bios.h"

namespace {

// 0 black, 1 blue, 2 red, 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white.
const uint32_t z100_palette[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};

}  // namespace

namespace {
constexpr int row_bytes = 80, rows = 225, plane_bytes = row_bytes * rows;
static_assert(3 * plane_bytes == z100_packed_size);
}  // namespace

void z100_planes_copy(std::vector<uint8_t>& packed) {
  packed.resize(3 * plane_bytes);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < rows; ++y)
      std::memcpy(&packed[static_cast<size_t>(p * plane_bytes + y * row_bytes)], &z100_plane[p][z100_plane_row(y)],
                  row_bytes);
}

void z100_planes_refresh(std::vector<uint8_t>& packed, screen_change& change) {
  for (int w = 0; w < 8; ++w) {
    uint64_t bits = z100_lines[w];
    z100_lines[w] = 0;
    for (; bits; bits &= bits - 1) {
      // A line is a row's slot: 16 of them to each group of 9 rows.
      const int line = w * 64 + __builtin_ctzll(bits);
      const int y = line / 16 * 9 + line % 16;
      if (line % 16 >= 9 || y >= rows) continue;
      for (int p = 0; p < 3; ++p)
        screen_change_note(packed, static_cast<size_t>(p * plane_bytes + y * row_bytes),
                           &z100_plane[p][static_cast<size_t>(line) * MEM_LINE], row_bytes, change);
    }
  }
}

namespace {

// The eight pixels of plane bytes c, d and e (colour bits 1, 2 and 4) as
// eight bytes in memory order, the leftmost pixel (bit 7) first.
uint64_t eight_pixels(uint8_t c, uint8_t d, uint8_t e) {
  static const auto bits = [] {
    std::array<uint64_t, 256> b{};
    for (int v = 0; v < 256; ++v) {
      uint8_t bytes[8];
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>((v >> (7 - i)) & 1);
      std::memcpy(&b[static_cast<size_t>(v)], bytes, 8);
    }
    return b;
  }();
  return bits[c] | bits[d] << 1 | bits[e] << 2;
}

}  // namespace

void z100_picture(const std::vector<uint8_t>& packed, screen_image& out) {
  out.width = 640;
  out.height = rows;
  out.pixels.resize(640 * rows);
  out.palette.assign(z100_palette, z100_palette + 8);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* c = &packed[static_cast<size_t>(y * row_bytes)];
    const uint8_t* d = c + plane_bytes;
    const uint8_t* e = d + plane_bytes;
    uint8_t* dst = &out.pixels[static_cast<size_t>(y) * 640];
    for (int at = 0; at < row_bytes; ++at) {
      const uint64_t eight = eight_pixels(c[at], d[at], e[at]);
      std::memcpy(dst + at * 8, &eight, 8);
    }
  }
}

bool z100_packed_show(const std::vector<uint8_t>& packed, const uint8_t* pixels) {
  for (int y = 0; y < rows; ++y) {
    const uint8_t* c = &packed[static_cast<size_t>(y * row_bytes)];
    const uint8_t* d = c + plane_bytes;
    const uint8_t* e = d + plane_bytes;
    const uint8_t* want = pixels + static_cast<size_t>(y) * 640;
    for (int at = 0; at < row_bytes; ++at) {
      const uint64_t eight = eight_pixels(c[at], d[at], e[at]);
      if (std::memcmp(want + at * 8, &eight, 8) != 0) return false;
    }
  }
  return true;
}

// An underline in the last two rows of its 8 x 9 cell.
void z100_draw_cursor(screen_image& out) {
  if (!cursor_shown) return;
  for (int r = 7; r < 9; ++r)
    for (int b = 0; b < 8; ++b) out.pixels[(cursor_row * 9 + r) * 640 + cursor_col * 8 + b] = 7;
}
