// The Zenith Z-100 colour driver: 640 x 225 in eight colours, one bit a
// pixel in each of three planes (C000 colour bit 1, D000 bit 2, E000 bit 4),
// the leftmost pixel in bit 7. Rows come in groups of nine in 2048-byte
// blocks. Port 0xD8 must hold 0x78 while the planes are touched; the
// console is driven by escape sequences through DOS.
#include "display/z100_driver.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include "machine/dos_console.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace {

// The planes in the order of a saved row, the colour bit each holds and
// the byte each is filled with.
const uint16_t plane_segs[3] = {0xC000, 0xD000, 0xE000};
const uint8_t plane_bits[3] = {1, 2, 4};
uint8_t plane_fills[3];

constexpr uint8_t left_edge[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint8_t right_edge[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
constexpr span_layout layout = {639, 3, left_edge, right_edge, 224, z100_row_offset, z100_next_row};

uint8_t saved_port;

// The current rectangle.
span_rect rect;
uint8_t* buf_pos;

// The video access guard, opened and closed once per operation.
void guard_open() {
  saved_port = port_in(Z100_VIDEO_PORT);
  port_out(Z100_VIDEO_PORT, Z100_PLANES_OPEN);
}
void guard_close() { port_out(Z100_VIDEO_PORT, saved_port); }

// Patterns hold "\e" for ESC and "%c" for the low byte of the next argument.
void pattern_out(const char* p, int16_t a = 0, int16_t b = 0) {
  const int16_t args[2] = {a, b};
  int next = 0;
  for (; *p; ++p) {
    uint8_t out = static_cast<uint8_t>(*p);
    if (*p == '\\' && p[1]) {
      ++p;
      out = *p == 'e' ? 0x1B : static_cast<uint8_t>(*p);
    } else if (*p == '%' && p[1]) {
      ++p;
      out = *p == 'c' ? static_cast<uint8_t>(next < 2 ? args[next++] : 0) : static_cast<uint8_t>(*p);
    }
    dos_direct_out(out);
  }
}

void rect_setup(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  z100_span_setup(x1, x2, rect.span);
  y1 = span_clamp(y1, 224);
  y2 = span_clamp(y2, 224);
  if (y1 > y2) std::swap(y1, y2);
  rect.first_line = z100_row_offset(y1);
  rect.rows = static_cast<int16_t>(y2 - y1 + 1);
  rect.next_row = z100_next_row;
  rect.low_line = rect.first_line;
  rect.high_line = z100_row_offset(y2);
}

void save_action() { buf_pos = span_save_rect(rect, plane_segs, 3, buf_pos); }
void restore_action() { buf_pos = span_restore_rect(rect, plane_segs, 3, buf_pos); }
void fill_action() { span_fill_rect(rect, plane_segs, plane_fills, 3); }

// An operation on the current rectangle, inside one opening of the guard.
void guarded_walk(void (*action)()) {
  guard_open();
  action();
  guard_close();
}

void set_plane_fills(int16_t color) {
  for (int k = 0; k < 3; ++k) plane_fills[k] = (color & plane_bits[k]) ? 0xFF : 0x00;
}

int z100_detect() {
  if (!rom_signature_at("Zenith", 0xFC2FF)) return 0;
  pattern_out("\\ey1\\ex1");
  return 1;
}

int16_t z100_colors() { return 8; }
int16_t z100_height() { return 225; }
int16_t z100_width() { return 640; }
double z100_aspect() { return 0.4843; }

uint16_t z100_rect_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  rect_setup(x1, y1, x2, y2);
  return static_cast<uint16_t>(span_bytes(rect.span) * rect.rows * 3);
}

uint8_t* z100_save_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  buf_pos = buf;
  rect_setup(x1, y1, x2, y2);
  guarded_walk(save_action);
  return buf_pos;
}

uint8_t* z100_restore_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  buf_pos = buf;
  rect_setup(x1, y1, x2, y2);
  guarded_walk(restore_action);
  return buf_pos;
}

// The planes as the driver reaches them for its blocks and pixels: each
// plane's whole segment as one run of its device, taken from the machine
// once for each layout of its address space. Each operation counts its
// accesses on the devices as the byte calls would count them.
struct plane_view {
  uint8_t* bytes[3];
  const mem_region* device[3];
  uint32_t layout = 0;
  bool whole = false;      // every plane is one device of 64 KB
  bool one_marks = false;  // the planes share one set of line marks
};
plane_view planes;

[[gnu::noinline]] bool bind_planes() {
  planes.layout = mem_layouts;
  planes.whole = true;
  for (int k = 0; k < 3; ++k) {
    uint32_t at;
    planes.device[k] = mem_run_region(plane_segs[k], 0, 0x10000, true, at);
    if (!planes.device[k])
      planes.whole = false;
    else
      planes.bytes[k] = planes.device[k]->base + at;
  }
  planes.one_marks = planes.whole && planes.device[0]->lines == planes.device[1]->lines &&
                     planes.device[1]->lines == planes.device[2]->lines;
  return planes.whole;
}

inline bool planes_bound() { return planes.layout == mem_layouts ? planes.whole : bind_planes(); }

inline void planes_touched(uint32_t accesses, bool write) {
  for (int k = 0; k < 3; ++k) mem_touch(*planes.device[k], accesses, write);
}

// The lines from that of offset `first` to that of `last` of every plane are
// written: marked once where the planes share their marks.
inline void planes_written(uint16_t first, uint16_t last) {
  const int marked = planes.one_marks ? 1 : 3;
  for (int k = 0; k < marked; ++k) mem_written(*planes.device[k], first, static_cast<uint32_t>(last - first + 1));
}

// The planes lie 64 KB apart, so that the same byte of each has the same
// low address bits: a plane's byte read after the byte of another plane
// was written waits for that write, as if it were the same byte. Every
// byte a row merges is therefore read before any is written.

// The three planes' bytes of a row more than one byte wide.
inline void fill_row(uint8_t* const p[3], uint16_t line, const uint8_t fill[3], int cols, uint8_t left, uint8_t right) {
  uint8_t first[3], last[3];
  for (int k = 0; k < 3; ++k) {
    first[k] = p[k][line];
    last[k] = p[k][line + cols];
  }
  for (int k = 0; k < 3; ++k) {
    uint8_t* const bytes = p[k] + line;
    bytes[0] = span_merge(fill[k], first[k], left);
    if (cols > 1) std::memset(bytes + 1, fill[k], static_cast<size_t>(cols - 1));
    bytes[cols] = span_merge(fill[k], last[k], right);
  }
}

// Every block of an image is a rectangle whose first corner is its top
// left one and lies on the screen (a block at the right or the bottom edge
// reaches past it and is cut there): its bytes are filled here straight
// into the planes, with nothing in between that a block need pay for.
// False, with nothing done, for any other rectangle. The bytes are those of
// the general fill, and the accesses are counted as its byte calls count
// them.
inline bool fill_block(int x1, int y1, int x2, int y2, int16_t color) {
  if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || x1 > 639 || y1 > 224 || !planes_bound()) return false;
  x2 = std::min(x2, 639);
  y2 = std::min(y2, 224);
  const int col = x1 >> 3, cols = (x2 >> 3) - col;
  const uint8_t left = left_edge[x1 & 7], right = right_edge[x2 & 7];
  // A partial byte is merged, a read and a write.
  const uint32_t row_accesses =
      cols == 0 ? ((left & right) == 0xFF ? 1u : 2u)
                : static_cast<uint32_t>(cols - 1) + (left == 0xFF ? 1u : 2u) + (right == 0xFF ? 1u : 2u);
  planes_touched(row_accesses * static_cast<uint32_t>(y2 - y1 + 1), true);
  uint8_t* const p[3] = {planes.bytes[0] + col, planes.bytes[1] + col, planes.bytes[2] + col};
  const uint8_t fill[3] = {static_cast<uint8_t>(-(color & 1)), static_cast<uint8_t>(-(color >> 1 & 1)),
                           static_cast<uint8_t>(-(color >> 2 & 1))};
  const uint16_t last = z100_row_offset(static_cast<int16_t>(y2));
  uint16_t line = z100_row_offset(static_cast<int16_t>(y1));
  planes_written(static_cast<uint16_t>(line + col), static_cast<uint16_t>(last + col + cols));
  if (cols == 0) {  // the smallest blocks: a byte of each plane a row
    const uint8_t mask = left & right;
    for (;; line = z100_next_row(line)) {
      const uint8_t b0 = p[0][line], b1 = p[1][line], b2 = p[2][line];
      p[0][line] = span_merge(fill[0], b0, mask);
      p[1][line] = span_merge(fill[1], b1, mask);
      p[2][line] = span_merge(fill[2], b2, mask);
      if (line == last) return true;
    }
  }
  for (;; line = z100_next_row(line)) {
    fill_row(p, line, fill, cols, left, right);
    if (line == last) return true;
  }
}

void z100_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
  guard_open();
  if (!fill_block(x1, y1, x2, y2, color)) {
    set_plane_fills(color);
    rect_setup(x1, y1, x2, y2);
    fill_action();
  }
  guard_close();
}

// Callers pass pixels on the screen; others are pulled onto its edge so
// that no access strays into the unused parts of the planes.
struct pixel_at {
  uint16_t off;
  uint8_t mask;
};

pixel_at locate_pixel(int16_t x, int16_t y) {
  x = span_clamp(x, 639);
  y = span_clamp(y, 224);
  return {static_cast<uint16_t>(z100_row_offset(y) + (x >> 3)), static_cast<uint8_t>(0x80 >> (x & 7))};
}

int16_t z100_get_pixel(int16_t x, int16_t y) {
  pixel_at px = locate_pixel(x, y);
  int16_t color = 0;
  guard_open();
  // Summed without a branch on each bit: the bits of a picture are no pattern.
  if (planes_bound()) {
    planes_touched(1, false);
    for (int k = 0; k < 3; ++k)
      color =
          static_cast<int16_t>(color | (plane_bits[k] & -static_cast<int>((planes.bytes[k][px.off] & px.mask) != 0)));
  } else {
    for (int k = 0; k < 3; ++k)
      color = static_cast<int16_t>(
          color | (plane_bits[k] & -static_cast<int>((mem_read(plane_segs[k], px.off) & px.mask) != 0)));
  }
  guard_close();
  return color;
}

// A pixel is the one-pixel rectangle: each plane's byte read and written
// once, its bit set or cleared.
void z100_put_pixel(int16_t x, int16_t y, int16_t color) { z100_fill_rect(x, y, x, y, color); }

int16_t z100_text_cols() { return 80; }
void z100_locate(int16_t row, int16_t col) {
  pattern_out("\\eY%c%c", static_cast<int16_t>(row + 32), static_cast<int16_t>(col + 32));
}
void z100_clear() { pattern_out("\\eE\\ey1\\ex1"); }
void z100_cursor_off() { pattern_out("\\ex5"); }
void z100_cursor_on() { pattern_out("\\ey5"); }
void z100_bell() { dos_direct_out(7); }
const char* z100_name() { return "ZDS Z-100 WITH COLOR"; }
void z100_exit() {
  pattern_out("\\ey1");
  pattern_out("\\ey5");
}

}  // namespace

void z100_span_setup(int16_t x1, int16_t x2, scr_span& s) { span_setup(layout, x1, x2, s); }

namespace {
// The offsets of the screen's rows, looked up: every block and pixel needs one.
constexpr auto row_offsets = [] {
  std::array<uint16_t, 225> offsets{};
  for (int y = 0; y < 225; ++y) offsets[static_cast<size_t>(y)] = static_cast<uint16_t>(((y / 9) * 16 + y % 9) * 128);
  return offsets;
}();
}  // namespace

uint16_t z100_row_offset(int16_t y) {
  if (static_cast<uint16_t>(y) < row_offsets.size()) return row_offsets[static_cast<size_t>(y)];
  return static_cast<uint16_t>(((y / 9) * 16 + y % 9) * 128);
}

// The ninth row of a group steps over the seven unused slots to the next group.
uint16_t z100_next_row(uint16_t off) { return static_cast<uint16_t>(off + ((off & 0x780) == 0x400 ? 0x400 : 0x80)); }

const scr_op_list z100_driver =
    scr_driver_ops(z100_detect, z100_colors, z100_height, z100_width, z100_aspect, z100_rect_size, z100_save_rect,
                   z100_restore_rect, z100_fill_rect, z100_get_pixel, z100_put_pixel, z100_text_cols, z100_locate,
                   z100_clear, z100_cursor_off, z100_cursor_on, z100_bell, z100_name, z100_exit);
