// The Z-100 console: text drawn white on black into all three planes in
// 8 x 9 cells, 80 columns by 24 scrolling lines plus the 25th line, which
// does not scroll and is reached only by cursor addressing while it is on.
// Escape sequences: ESC Y row+32 col+32 (cursor), ESC E (clear the 24
// lines, home), ESC x 1 / ESC y 1 (25th line on / off and blanked),
// ESC x 5 / ESC y 5 (cursor off / on); any other sequence is ignored.
// The console is the machine's own, so its drawing is not a guard fault.
#include <cstring>
#include "machine/dos_console.h"
#include "machine/font.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

bool z100_line25;

namespace {

constexpr int COLS = 80;
constexpr int LINES = 24;  // the scrolling lines 0..23
constexpr int LINE25 = 24;
constexpr int CELL_BYTES = 2048;  // one text line is one group of 9 pixel rows

enum esc_state { PLAIN, AFTER_ESC, ROW_BYTE, COL_BYTE, X_ARG, Y_ARG };
esc_state state;
int pending_row;

void changed() {
  machine_active = true;
  machine_display_dirty = true;
  mem_written_all();
}

void clear_lines(int first, int count) {
  for (auto& plane : z100_plane) std::memset(plane + first * CELL_BYTES, 0, static_cast<size_t>(count) * CELL_BYTES);
}

void draw_glyph(uint8_t ch) {
  const uint8_t* g = font8x8[ch];
  for (auto& plane : z100_plane) {
    uint8_t* cell = plane + cursor_row * CELL_BYTES + cursor_col;
    for (int r = 0; r < 8; ++r) cell[r * 128] = g[r];
    cell[8 * 128] = 0;
  }
}

void scroll_up() {
  for (auto& plane : z100_plane) std::memmove(plane, plane + CELL_BYTES, static_cast<size_t>(LINES - 1) * CELL_BYTES);
  clear_lines(LINES - 1, 1);
}

void line_feed() {
  if (cursor_row == LINE25) return;
  if (cursor_row < LINES - 1)
    ++cursor_row;
  else
    scroll_up();
}

void put_glyph(uint8_t ch) {
  draw_glyph(ch);
  if (cursor_col < COLS - 1) {
    ++cursor_col;
  } else if (cursor_row != LINE25) {
    cursor_col = 0;
    line_feed();
  }
}

// An address outside the screen keeps the line; a column past the end
// goes to the last column.
void address_cursor(int row, int col) {
  if (row >= 0 && (row < LINES || (row == LINE25 && z100_line25))) cursor_row = static_cast<uint8_t>(row);
  if (col >= COLS) col = COLS - 1;
  if (col >= 0) cursor_col = static_cast<uint8_t>(col);
}

void line25(bool on) {
  z100_line25 = on;
  if (on) return;
  clear_lines(LINE25, 1);
  if (cursor_row == LINE25) cursor_row = LINES - 1;
}

void control(uint8_t ch) {
  switch (ch) {
    case 7: machine_bell(); break;
    case 8:
      if (cursor_col > 0) --cursor_col;
      break;
    case 9: cursor_col = static_cast<uint8_t>(cursor_col < COLS - 8 ? (cursor_col | 7) + 1 : COLS - 1); break;
    case 10: line_feed(); break;
    case 13: cursor_col = 0; break;
    case 27: state = AFTER_ESC; break;
    default: break;
  }
}

void escape(uint8_t ch) {
  state = PLAIN;
  switch (ch) {
    case 'Y': state = ROW_BYTE; break;
    case 'E':
      clear_lines(0, LINES);
      cursor_row = cursor_col = 0;
      break;
    case 'x': state = X_ARG; break;
    case 'y': state = Y_ARG; break;
    default: break;
  }
}

}  // namespace

void z100_console(uint8_t ch) {
  changed();
  switch (state) {
    case PLAIN:
      if (ch < 32)
        control(ch);
      else
        put_glyph(ch);
      return;
    case AFTER_ESC: escape(ch); return;
    case ROW_BYTE:
      pending_row = ch - 32;
      state = COL_BYTE;
      return;
    case COL_BYTE:
      state = PLAIN;
      address_cursor(pending_row, ch - 32);
      return;
    case X_ARG:
    case Y_ARG: {
      bool set = state == X_ARG;
      state = PLAIN;
      if (ch == '1')
        line25(set);
      else if (ch == '5')
        cursor_shown = !set;
      return;
    }
  }
}

void z100_power_on() {
  state = PLAIN;
  z100_line25 = false;
  cursor_row = cursor_col = 0;
  cursor_shown = true;
  console_device = z100_console;
}
