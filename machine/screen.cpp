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

const uint32_t cga_text_palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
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

// The four pixels of a graphics byte in memory order, the leftmost (the
// byte's top two bits) first.
uint32_t four_pixels(uint8_t b) {
  static const auto quads = [] {
    std::array<uint32_t, 256> q{};
    for (int v = 0; v < 256; ++v) {
      uint8_t four[4];
      for (int i = 0; i < 4; ++i) four[i] = static_cast<uint8_t>((v >> ((3 - i) * 2)) & 3);
      std::memcpy(&q[static_cast<size_t>(v)], four, 4);
    }
    return q;
  }();
  return quads[b];
}

const uint8_t* graphics_row(const uint8_t* ram, int y) { return ram + (y & 1) * 0x2000 + (y >> 1) * 80; }

void graphics_screen(screen_image& out, const uint8_t* ram) {
  out.width = 320;
  out.height = 200;
  out.pixels.resize(320 * 200);
  out.palette.assign(cga_mode4_palette, cga_mode4_palette + 4);
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = graphics_row(ram, y);
    uint8_t* dst = out.pixels.data() + y * 320;
    for (int i = 0; i < 80; ++i) {
      const uint32_t four = four_pixels(row[i]);
      std::memcpy(dst + i * 4, &four, 4);
    }
  }
}

bool graphics_screen_is(const uint8_t* pixels, const uint8_t* ram) {
  for (int y = 0; y < 200; ++y) {
    const uint8_t* row = graphics_row(ram, y);
    const uint8_t* want = pixels + y * 320;
    for (int i = 0; i < 80; ++i) {
      const uint32_t four = four_pixels(row[i]);
      if (std::memcmp(want + i * 4, &four, 4) != 0) return false;
    }
  }
  return true;
}

void draw_cursor(screen_image& out, int cols) {
  int cell_w = out.width / cols;
  uint8_t colour = static_cast<uint8_t>(out.palette.size() - 1);
  for (int r = 6; r < 8; ++r)
    for (int b = 0; b < cell_w; ++b) {
      int x = cursor_col * cell_w + b, y = cursor_row * 8 + r;
      if (x < out.width && y < out.height) out.pixels[y * out.width + x] = colour;
    }
}

bool graphics(uint8_t mode) { return mode >= 4 && mode <= 6; }

// The video memory behind the PC's picture.
const uint8_t* pc_memory(machine_kind kind, size_t& size) {
  size = kind == MACHINE_MONO ? sizeof mda_ram : sizeof cga_ram;
  return kind == MACHINE_MONO ? mda_ram : cga_ram;
}

}  // namespace

void screen_capture(screen_image& out, bool with_cursor) {
  screen_copy c;
  screen_copy_take(c);
  screen_copy_picture(c, out);
  if (!with_cursor || !cursor_shown) return;
  if (c.kind == MACHINE_Z100)
    z100_draw_cursor(out);
  else if (!graphics(c.mode))
    draw_cursor(out, cga_text_cols());  // graphics modes have no hardware cursor
}

bool screen_copy_same(const screen_copy& c) {
  if (c.kind != machine_type) return false;
  if (c.kind == MACHINE_Z100) return z100_planes_same(c.memory);
  size_t size;
  const uint8_t* ram = pc_memory(c.kind, size);
  return c.mode == video_mode && c.memory.size() == size && std::memcmp(c.memory.data(), ram, size) == 0;
}

void screen_copy_take(screen_copy& c) {
  c.kind = machine_type;
  if (c.kind == MACHINE_Z100) {
    c.mode = 0;
    z100_planes_copy(c.memory);
    return;
  }
  c.mode = video_mode;
  size_t size;
  const uint8_t* ram = pc_memory(c.kind, size);
  c.memory.assign(ram, ram + size);
}

void screen_copy_picture(const screen_copy& c, screen_image& out) {
  if (c.kind == MACHINE_Z100)
    z100_picture(c.memory, out);
  else if (graphics(c.mode))
    graphics_screen(out, c.memory.data());
  else
    text_screen(out, c.memory.data(), cga_mode_cols(c.mode), c.kind == MACHINE_MONO);
}

void screen_picture_size(machine_kind kind, int& width, int& height) {
  width = kind == MACHINE_PC || kind == MACHINE_CLONE ? 320 : 640;
  height = kind == MACHINE_Z100 ? 225 : 200;
}

void screen_shown_size(int& width, int& height) {
  height = machine_type == MACHINE_Z100 ? 225 : 200;
  if (machine_type == MACHINE_Z100)
    width = 640;
  else if (graphics(video_mode))
    width = 320;
  else
    width = cga_mode_cols(video_mode) * 8;
}

bool screen_shows(const uint8_t* pixels) {
  if (machine_type == MACHINE_Z100) return z100_planes_show(pixels);
  size_t size;
  const uint8_t* ram = pc_memory(machine_type, size);
  if (graphics(video_mode)) return graphics_screen_is(pixels, ram);
  screen_image shown;
  screen_capture(shown);
  return std::memcmp(shown.pixels.data(), pixels, shown.pixels.size()) == 0;
}
