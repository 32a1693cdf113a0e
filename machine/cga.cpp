// The colour-graphics adapter and the BIOS teletype that writes console
// text into its memory: character cells in the text modes, 8 x 8 glyphs in
// colour 3 on colour 0 in graphics mode 4 (40 columns, 25 rows).
#include "machine/cga.h"
#include <cstring>
#include "machine/font.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"

namespace {

bool graphics_mode() { return video_mode >= 4 && video_mode <= 6; }
uint8_t* text_ram() { return machine_type == MACHINE_MONO ? mda_ram : cga_ram; }

void changed() {
  machine_active = true;
  machine_display_dirty = true;
  mem_written_all();
}

uint16_t row_offset(int y) { return static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80); }

void draw_glyph(uint8_t ch) {
  const uint8_t* g = font8x8[ch];
  for (int r = 0; r < 8; ++r) {
    uint16_t off = static_cast<uint16_t>(row_offset(cursor_row * 8 + r) + cursor_col * 2);
    for (int half = 0; half < 2; ++half) {
      // Each half of the glyph row becomes one byte, two bits a pixel: a row of 0xA0 gives 0xCC
      // and then 0x00. Clear pixels are stored as 0, so the glyph also wipes what the cell held.
      uint8_t bits = static_cast<uint8_t>(g[r] << (half * 4));
      uint8_t b = 0;
      for (int i = 0; i < 4; ++i)
        if (bits & (0x80 >> i)) b |= static_cast<uint8_t>(3 << ((3 - i) * 2));
      cga_ram[off + half] = b;
    }
  }
}

void scroll_up() {
  if (graphics_mode()) {
    // Moving by 8 keeps a line's parity, so it stays in its half of the memory. Going downwards,
    // each line is read before it is overwritten.
    for (int y = 0; y < 192; ++y) std::memmove(cga_ram + row_offset(y), cga_ram + row_offset(y + 8), 80);
    for (int y = 192; y < 200; ++y) std::memset(cga_ram + row_offset(y), 0, 80);
  } else {
    int cols = cga_text_cols();
    uint8_t* t = text_ram();
    std::memmove(t, t + cols * 2, cols * 2 * 24);
    for (int c = 0; c < cols; ++c) {
      t[(24 * cols + c) * 2] = ' ';
      t[(24 * cols + c) * 2 + 1] = 0x07;
    }
  }
}

void line_feed() {
  // On the last row the picture moves instead, and the cursor stays on row 24.
  if (cursor_row < 24)
    ++cursor_row;
  else
    scroll_up();
}

}  // namespace

uint8_t cga_mode_cols(uint8_t mode) { return (mode <= 1 || mode == 4 || mode == 5) ? 40 : 80; }
uint8_t cga_text_cols() { return cga_mode_cols(video_mode); }

void cga_set_mode(uint8_t mode) {
  if (machine_type == MACHINE_MONO)
    mode = 7;  // the monochrome adapter has only mode 7
  else if (mode > 6)
    return;
  // Set before the clearing, because graphics_mode() and the column count read it.
  video_mode = mode;
  if (graphics_mode()) {
    std::memset(cga_ram, 0, sizeof cga_ram);
  } else {
    uint8_t* t = text_ram();
    int cells = (machine_type == MACHINE_MONO ? sizeof mda_ram : sizeof cga_ram) / 2;
    for (int i = 0; i < cells; ++i) {
      t[i * 2] = ' ';
      t[i * 2 + 1] = 0x07;
    }
  }
  cursor_row = cursor_col = 0;
  changed();
}

void cga_teletype(uint8_t ch) {
  changed();
  switch (ch) {
    case 7: machine_bell(); return;
    case 8:
      // Moves only and erases nothing; dos_line_input therefore sends backspace, blank, backspace.
      if (cursor_col > 0) --cursor_col;
      return;
    case 10: line_feed(); return;
    case 13: cursor_col = 0; return;
    default: break;
  }
  if (graphics_mode()) {
    draw_glyph(ch);
  } else {
    uint8_t* t = text_ram();
    int at = (cursor_row * cga_text_cols() + cursor_col) * 2;
    t[at] = ch;
    t[at + 1] = 0x07;
  }
  // The wrap comes with the last column's character, not with the next one, so a full line
  // followed by CR LF leaves an empty row.
  if (++cursor_col >= cga_text_cols()) {
    cursor_col = 0;
    line_feed();
  }
}
