// The IBM PC colour-graphics driver: mode 4, 320 x 200 in four colours,
// drawn straight into the adapter's memory at B800 (two interleaved banks,
// four pixels a byte, the leftmost in the top bits).
#include "display/cga_driver.h"
#include <cstring>
#include <utility>
#include "machine/dos_console.h"
#include "machine/dos_process.h"
#include "machine/memory.h"
#include "machine/video_bios.h"

namespace {

// Implements one display driver's screen operations and packs them into a list that scr_setup can
// bind. Size, save and restore calls turn pixel corners into a byte span and row range in the
// shared rect, which the span code walks over video memory; fills try a direct path first.
// Detection must run before exit, since it stores the video mode that exit brings back.
constexpr uint16_t VIDEO_SEG = 0xB800;
constexpr uint8_t left_edge[4] = {0xFF, 0x3F, 0x0F, 0x03};
constexpr uint8_t right_edge[4] = {0xC0, 0xF0, 0xFC, 0xFF};

uint8_t saved_mode;
uint8_t fill_byte;

const uint16_t video_segs[1] = {VIDEO_SEG};

// Odd rows lie in the second bank: back 0x2000 and on by a row of 80.
uint16_t next_row(uint16_t line) {
  // Adding 0xE050 relies on 16-bit wrap: row 1 at 0x2000 gives 0x10050, cut to 0x0050, which is
  // row 2.
  return (line & 0x2000) ? static_cast<uint16_t>(line + 0xE050) : static_cast<uint16_t>(line + 0x2000);
}

constexpr span_layout layout = {319, 2, left_edge, right_edge, 199, cga_row_offset, next_row};

// The current rectangle.
span_rect rect;

void rect_setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  cga_span_setup(x1, x2, rect.span);
  // Sorted before clamping, so rows is at least 1; the row loops stop only when their counter
  // equals it.
  if (y1 > y2) std::swap(y1, y2);
  y1 = span_clamp(y1, 199);
  y2 = span_clamp(y2, 199);
  rect.first_line = cga_row_offset(y1);
  rect.rows = static_cast<int16_t>(y2 - y1 + 1);
  rect.next_row = next_row;
  // The first even row's line is the lowest, the last odd row's the highest.
  rect.low_line = rect.rows == 1 ? rect.first_line : cga_row_offset(static_cast<int16_t>(y1 + (y1 & 1)));
  // Two or more rows include an even and an odd one: for rows 3 to 6 the lowest line is row 4's,
  // 0x00A0, and the highest row 5's, 0x20A0. A single row skips this rounding, which could leave
  // the rectangle.
  rect.high_line = rect.rows == 1 ? rect.first_line : cga_row_offset(static_cast<int16_t>(y2 - ((y2 & 1) ^ 1)));
}

// Repeats the colour in all four pixel positions, so a mask can pick any of them: colour 2 gives
// 0xAA.
void set_fill_byte(int16_t c) { fill_byte = static_cast<uint8_t>(c | (c << 2) | (c << 4) | (c << 6)); }

int cga_detect() {
  int16_t recognised = rom_table_match(machine_id_table);
  if (!recognised) {
    const char* c = dos_getenv("COMPATIBILITY");
    recognised = c && !std::strcmp(c, "IBM");
  }
  if (!recognised) return 0;
  // Read before the switch to mode 4, which would otherwise hide the earlier mode from cga_exit.
  saved_mode = static_cast<uint8_t>(int10(0x0F00, 0, 0) & 0xFF);
  int10(0x0004, 0, 0);
  if ((int10(0x0F00, 0, 0) & 0xFF) != 4) scr_fatal("IBM PC, can't set CGA mode 4");
  return 1;
}

int16_t cga_colors() { return 4; }
int16_t cga_height() { return 200; }
int16_t cga_width() { return 320; }
double cga_aspect() { return 0.8333; }

uint16_t cga_rect_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  rect_setup(x1, y1, x2, y2);
  return static_cast<uint16_t>(span_bytes(rect.span) * rect.rows);
}

uint8_t* cga_save_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  rect_setup(x1, y1, x2, y2);
  return span_save_rect(rect, video_segs, 1, buf);
}

uint8_t* cga_restore_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  rect_setup(x1, y1, x2, y2);
  return span_restore_rect(rect, video_segs, 1, buf);
}

void cga_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
  set_fill_byte(color);
  // False means nothing was drawn, for example with reversed corners, which the path below sorts
  // and clamps.
  if (span_fill_on_screen<layout>(x1, y1, x2, y2, video_segs, &fill_byte, 1)) return;
  rect_setup(x1, y1, x2, y2);
  span_fill_rect(rect, video_segs, &fill_byte, 1);
}

struct pixel_at {
  uint16_t off;
  int shift;
  uint8_t mask;
};

pixel_at locate_pixel(int16_t x, int16_t y) {
  x = span_clamp(x, 319);
  y = span_clamp(y, 199);
  // The leftmost pixel has the highest shift: x = 5 is in byte 1 with shift 4 and mask 0x30.
  int shift = (3 - (x & 3)) * 2;
  return {static_cast<uint16_t>(cga_row_offset(y) + (x >> 2)), shift, static_cast<uint8_t>(3 << shift)};
}

int16_t cga_get_pixel(int16_t x, int16_t y) {
  pixel_at p = locate_pixel(x, y);
  return static_cast<int16_t>((mem_read(VIDEO_SEG, p.off) & p.mask) >> p.shift);
}

void cga_put_pixel(int16_t x, int16_t y, int16_t color) {
  set_fill_byte(static_cast<int16_t>(color & 0xFF));
  pixel_at p = locate_pixel(x, y);
  span_merge_into(VIDEO_SEG, p.off, fill_byte, p.mask);
}

int16_t cga_text_cols() { return 40; }
void cga_locate(int16_t row, int16_t col) {
  int10(0x0200, 0, static_cast<uint16_t>(((row & 0xFF) << 8) | (col & 0xFF)));
}
void cga_clear() { int10(0x0004, 0, 0); }
void cga_cursor_off() {}
void cga_cursor_on() {}
void cga_bell() { dos_direct_out(7); }
const char* cga_name() { return "IBM PC CGA OR EQUIVALENT"; }
void cga_exit() { int10(saved_mode, 0, 0); }

}  // namespace

void cga_span_setup(int16_t x1, int16_t x2, scr_span& s) { span_setup(layout, x1, x2, s); }

uint16_t cga_row_offset(int16_t y) { return static_cast<uint16_t>((y & 1) * 0x2000 + (y >> 1) * 80); }

// The order must follow the slot indexes. Types are checked, but colours, height and width share
// one, so swapping them would still compile.
const scr_op_list cga_driver =
    scr_driver_ops(cga_detect, cga_colors, cga_height, cga_width, cga_aspect, cga_rect_size, cga_save_rect,
                   cga_restore_rect, cga_fill_rect, cga_get_pixel, cga_put_pixel, cga_text_cols, cga_locate, cga_clear,
                   cga_cursor_off, cga_cursor_on, cga_bell, cga_name, cga_exit);
