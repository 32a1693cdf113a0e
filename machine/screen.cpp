// The picture of the display for the front ends and the screen files.
#include "machine/screen.h"
#include <array>
#include <cstring>
#include "machine/cga.h"
#include "machine/font.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

namespace {

const uint32_t cga_text_palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
const uint32_t cga_mode4_palette[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

void text_screen(screen_image& out, const uint8_t* ram, int cols, bool mono) {
  out.width = cols * 8;
  out.height = 200;
  out.pixels.assign(out.width * out.height, 0);
  out.palette.assign(cga_text_palette, cga_text_palette + 16);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < cols; ++col) {
      uint8_t ch = ram[(row * cols + col) * 2], attr = ram[(row * cols + col) * 2 + 1];
      uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
      if (mono) {
        fg = (attr & 7) ? ((attr & 8) ? 15 : 7) : 0;
        bg = (attr & 0x70) ? 7 : 0;
      }
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          out.pixels[(row * 8 + r) * out.width + col * 8 + b] = (font8x8[ch][r] & (0x80 >> b)) ? fg : bg;
    }
}

void graphics_screen(screen_image& out) {
  out.width = 320;
  out.height = 200;
  out.pixels.resize(320 * 200);
  out.palette.assign(cga_mode4_palette, cga_mode4_palette + 4);
  // Four pixels at a time: each byte spread over four bytes, one a pixel
  // (the leftmost first).
  static const auto spread = [] {
    std::array<std::array<uint8_t, 4>, 256> s{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 4; ++i) s[size_t(b)][size_t(i)] = uint8_t(b >> ((3 - i) * 2) & 3);
    return s;
  }();
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = cga_ram + (y & 1) * 0x2000 + (y >> 1) * 80;
    for (int col = 0; col < 80; ++col) std::memcpy(&out.pixels[size_t(y) * 320 + size_t(col) * 4], spread[row[col]].data(), 4);
  }
}

void draw_cursor(screen_image& out, int cols) {
  int cell_w = out.width / cols;
  uint8_t colour = uint8_t(out.palette.size() - 1);
  for (int r = 6; r < 8; ++r)
    for (int b = 0; b < cell_w; ++b) {
      int x = cursor_col * cell_w + b, y = cursor_row * 8 + r;
      if (x < out.width && y < out.height) out.pixels[y * out.width + x] = colour;
    }
}

}  // namespace

void screen_capture(screen_image& out, bool with_cursor) {
  if (machine_type == MACHINE_Z100) {
    z100_screen_capture(out, with_cursor);
    return;
  }
  if (video_mode >= 4 && video_mode <= 6) graphics_screen(out);
  else if (machine_type == MACHINE_MONO) text_screen(out, mda_ram, 80, true);
  else text_screen(out, cga_ram, cga_text_cols(), false);
  // Graphics modes have no hardware cursor.
  if (with_cursor && cursor_shown && !(video_mode >= 4 && video_mode <= 6)) draw_cursor(out, cga_text_cols());
}
