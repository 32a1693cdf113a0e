// The picture of the display for the front ends and the screen files.
#include "machine/screen.h"
#include <array>
#include <cstring>
#include <iterator>
#include "machine/cga.h"
#include "machine/font.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

namespace {

// Turns video memory into pictures of palette indices and follows how the display changes between
// looks. A picture takes two steps: the memory is copied together with the machine kind and mode,
// then that copy is decoded as text, graphics or Z-100 planes. For a running record,
// screen_copy_refresh reads the written-line marks that memory writes leave behind and yields
// either a whole copy or pieces. These can be merged with screen_change_add and replayed with
// screen_change_apply, in the order they were taken. The PC marks are shared state and are cleared
// as they are read.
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
      // Each cell is two bytes, character then attribute, so row 1, column 2 of an 80-column
      // screen is at (80 + 2) * 2 = 164.
      uint8_t ch = ram[(row * cols + col) * 2], attr = ram[(row * cols + col) * 2 + 1];
      // The background has three bits only: bit 7 of the attribute has no effect on the picture.
      uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
      if (mono) {
        // Monochrome has no hues: any of the low three bits lights the character, and bit 3
        // brightens it only then. So 0x01 gives 7, 0x0F gives 15, 0x08 gives 0, and 0x70 gives
        // black on 7.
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
  // Built once, on the first call. Byte 0x1B (00 01 10 11) becomes the pixels 0, 1, 2, 3; going
  // through memcpy both here and in the callers keeps that order whatever the host's byte order.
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
  // Not cleared first, since the loops overwrite every pixel: 200 lines of 80 bytes, four pixels a
  // byte.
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
  // The last palette entry, which is index 15 in text mode.
  uint8_t colour = static_cast<uint8_t>(out.palette.size() - 1);
  for (int r = 6; r < 8; ++r)
    for (int b = 0; b < cell_w; ++b) {
      int x = cursor_col * cell_w + b, y = cursor_row * 8 + r;
      // A cursor position beyond the right or bottom edge draws nothing instead of writing past
      // the pixels.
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

void screen_copy_take(screen_copy& c) {
  c.kind = machine_type;
  if (c.kind == MACHINE_Z100) {
    // A fixed mode, as the Z-100 picture is chosen by kind alone.
    c.mode = 0;
    z100_planes_copy(c.memory);
    return;
  }
  c.mode = video_mode;
  size_t size;
  const uint8_t* ram = pc_memory(c.kind, size);
  c.memory.assign(ram, ram + size);
}

// The held copy, the piece list and the packed bytes change together, so the bytes stay in the
// order of the pieces. The range at .. at + size - 1 must lie inside `held`.
void screen_change_note(std::vector<uint8_t>& held, size_t at, const uint8_t* now, uint32_t size,
                        screen_change& change) {
  if (std::memcmp(&held[at], now, size) == 0) return;
  std::memcpy(&held[at], now, size);
  change.pieces.push_back({static_cast<uint32_t>(at), size});
  change.copy.memory.insert(change.copy.memory.end(), now, now + size);
}

namespace {

// The marks of the lines written of the machine's video memory: the words
// of bits, and how many.
uint64_t* written_lines(size_t& words) {
  if (machine_type == MACHINE_Z100) return words = std::size(z100_lines), z100_lines;
  if (machine_type == MACHINE_MONO) return words = std::size(mda_lines), mda_lines;
  return words = std::size(cga_lines), cga_lines;
}

// The lines of the PC's video memory written since the last call brought
// into `held`: those that differ become pieces of `change`.
void pc_refresh(std::vector<uint8_t>& held, const uint8_t* ram, screen_change& change) {
  size_t words;
  uint64_t* lines = written_lines(words);
  for (size_t w = 0; w < words; ++w) {
    uint64_t bits = lines[w];
    lines[w] = 0;
    for (; bits; bits &= bits - 1) {
      const size_t at = (w * 64 + static_cast<size_t>(__builtin_ctzll(bits))) * MEM_LINE;
      // mem_written_all sets all 64 bits, but the monochrome memory has only 32 lines; bit 32
      // would be at 4096, its end, and the higher bits lie further still.
      if (at >= held.size()) break;
      screen_change_note(held, at, ram + at, MEM_LINE, change);
    }
  }
}

}  // namespace

// Leaves the written-line marks alone, so the next screen_copy_refresh still finds what was
// written.
void screen_change_take(screen_change& change) {
  change.whole = true;
  change.pieces.clear();
  screen_copy_take(change.copy);
}

bool screen_copy_refresh(screen_copy& shown, screen_change& change) {
  change.pieces.clear();
  change.copy.memory.clear();
  size_t size = z100_packed_size;
  const uint8_t* ram = machine_type == MACHINE_Z100 ? nullptr : pc_memory(machine_type, size);
  // An empty copy fails the size test. A changed mode needs a whole copy even when the bytes are
  // equal, because they then stand for another picture.
  if (shown.kind != machine_type || shown.memory.size() != size ||
      (machine_type != MACHINE_Z100 && shown.mode != video_mode)) {
    screen_copy_take(shown);
    change.whole = true;
    change.copy = shown;
    // What was written before is in the copy now.
    size_t words;
    uint64_t* lines = written_lines(words);
    std::memset(lines, 0, words * sizeof lines[0]);
    return true;
  }
  change.whole = false;
  change.copy.kind = shown.kind;
  change.copy.mode = shown.mode;
  if (machine_type == MACHINE_Z100)
    z100_planes_refresh(shown.memory, change);
  else
    pc_refresh(shown.memory, ram, change);
  // Marked lines rewritten with the same bytes make no piece, so this can be false after writes.
  return !change.pieces.empty();
}

void screen_change_add(screen_change& change, const screen_change& later, const screen_copy& shown) {
  // On a 16384-byte copy, 78 lines and then 51 make 16512 bytes of pieces, so the whole copy is
  // smaller. A change already whole is left out of this test, as its memory is the full copy and
  // patching it below is enough.
  if (later.whole || (!change.whole && change.copy.memory.size() + later.copy.memory.size() > shown.memory.size())) {
    // Pieces as large as the copy: the copy itself.
    change.whole = true;
    change.pieces.clear();
    change.copy = shown;
    return;
  }
  if (change.whole) {
    screen_change_apply(later, change.copy);
    return;
  }
  // Later pieces must come last: where two cover the same place, the one applied last wins.
  change.pieces.insert(change.pieces.end(), later.pieces.begin(), later.pieces.end());
  change.copy.memory.insert(change.copy.memory.end(), later.copy.memory.begin(), later.copy.memory.end());
}

void screen_change_apply(const screen_change& change, screen_copy& c) {
  if (change.whole) {
    c = change.copy;
    return;
  }
  // Pieces hold only their destination; the source is found by walking the packed bytes. After a
  // first piece of 128 bytes, the second one's bytes start at 128.
  const uint8_t* bytes = change.copy.memory.data();
  for (const screen_piece& p : change.pieces) {
    std::memcpy(c.memory.data() + p.at, bytes, p.size);
    bytes += p.size;
  }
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
  // Goes by kind alone, so a PC in an 80-column text mode still gives 320 here, while
  // screen_copy_size gives 640.
  width = kind == MACHINE_PC || kind == MACHINE_CLONE ? 320 : 640;
  height = kind == MACHINE_Z100 ? 225 : 200;
}

void screen_copy_size(const screen_copy& c, int& width, int& height) {
  height = c.kind == MACHINE_Z100 ? 225 : 200;
  if (c.kind == MACHINE_Z100)
    width = 640;
  else if (graphics(c.mode))
    width = 320;
  else
    width = cga_mode_cols(c.mode) * 8;
}

bool screen_copy_shows(const screen_copy& c, const uint8_t* pixels) {
  if (c.kind == MACHINE_Z100) return z100_packed_show(c.memory, pixels);
  if (graphics(c.mode)) return graphics_screen_is(pixels, c.memory.data());
  // Text has no direct comparison, so the picture is made and its indices compared; the palette is
  // not.
  screen_image shown;
  screen_copy_picture(c, shown);
  return std::memcmp(shown.pixels.data(), pixels, shown.pixels.size()) == 0;
}

void screen_shown_size(int& width, int& height) {
  // Only kind and mode are filled in, which is all screen_copy_size reads, so no video memory is
  // copied.
  screen_copy c;
  c.kind = machine_type;
  c.mode = machine_type == MACHINE_Z100 ? 0 : video_mode;
  screen_copy_size(c, width, height);
}

bool screen_shows(const uint8_t* pixels) {
  screen_copy c;
  screen_copy_take(c);
  return screen_copy_shows(c, pixels);
}
