// A rectangle's row as both colour drivers walk it: a left partial byte, a
// run of whole bytes and a right partial byte, partial bytes always merged
// under their masks so that pixels outside the rectangle keep their values.
#pragma once
#include <cstdint>

struct scr_span {
  uint8_t left_mask, right_mask;   // 0: no partial byte on that side
  int16_t left_col, mid_col, mid_count, right_col;
};

// How a driver packs pixels: the last column, log2 of pixels per byte, the
// masks of the pixels from a position to the end / start of its byte, the
// last row, and the line offset of a row and of the row after a line.
struct span_layout {
  int16_t last_x;
  int16_t shift;
  const uint8_t* left_edge;
  const uint8_t* right_edge;
  int16_t last_y;
  uint16_t (*row_offset)(int16_t y);
  uint16_t (*next_row)(uint16_t line);
};

void span_setup(const span_layout& layout, int16_t x1, int16_t x2, scr_span& s);
int16_t span_bytes(const scr_span& s);
uint8_t span_merge(uint8_t src, uint8_t dst, uint8_t mask);
void span_merge_into(uint16_t seg, uint16_t off, uint8_t src, uint8_t mask);
// One row's part of a save, restore or fill at the row's line offset; the
// save and restore return the buffer position after the row's bytes.
uint8_t* span_save(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos);
uint8_t* span_restore(const scr_span& s, uint16_t seg, uint16_t line, uint8_t* pos);
void span_fill(const scr_span& s, uint16_t seg, uint16_t line, uint8_t fill);

// A whole rectangle: its row span, the line offset of its first row, its
// number of rows (at least one), the step from a row's line offset to the
// next row's, and the lowest and highest line offsets of its rows (the
// CGA's banks interleave).
struct span_rect {
  scr_span span;
  uint16_t first_line;
  int16_t rows;
  uint16_t (*next_row)(uint16_t line);
  uint16_t low_line, high_line;
};

// A save, restore or fill of the rectangle in each of n memories (the
// planes, at segs[0..n-1]): row by row and within a row memory by memory,
// the order of the buffer. Each memory's bytes are reached once per
// operation through one direct run, or byte by byte where a memory has no
// such run or the rectangle holds only a byte or two of each.
constexpr int SPAN_MAX_PLANES = 3;
uint8_t* span_save_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos);
uint8_t* span_restore_rect(const span_rect& r, const uint16_t* segs, int n, uint8_t* pos);
void span_fill_rect(const span_rect& r, const uint16_t* segs, const uint8_t* fills, int n);
// A fill of the smallest blocks (a byte of a row or two, on the screen and
// in order: most blocks of the last passes) straight into their bytes,
// with no rectangle set up; false, with nothing done, for any other.
bool span_fill_small(const span_layout& layout, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                     const uint16_t* segs, const uint8_t* fills, int n);
