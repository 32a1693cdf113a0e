// A rectangle's row as both colour drivers walk it: a left partial byte, a
// run of whole bytes and a right partial byte, partial bytes always merged
// under their masks so that pixels outside the rectangle keep their values.
#pragma once
#include <cstdint>
#include <cstring>
#include "machine/memory.h"

struct scr_span {
  uint8_t left_mask, right_mask;  // 0: no partial byte on that side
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

// v pulled into 0 .. last, as the drivers pull every coordinate onto the screen.
inline int16_t span_clamp(int16_t v, int16_t last) { return v < 0 ? static_cast<int16_t>(0) : v > last ? last : v; }

void span_setup(const span_layout& layout, int16_t x1, int16_t x2, scr_span& s);
int16_t span_bytes(const scr_span& s);
inline uint8_t span_merge(uint8_t src, uint8_t dst, uint8_t mask) {
  return static_cast<uint8_t>((src & mask) | (dst & ~mask));
}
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
// A fill of a rectangle whose top left corner lies on the screen and is
// its first corner (every block of an image; the block at the right or
// the bottom edge reaches past it and is cut there): each memory's bytes
// through one run, row by row, with the accesses counted as the byte calls
// would count them. False, with nothing done, for any other. Inline, for
// the driver's own layout: every block of an image is such a fill.
template <const span_layout& layout>
inline bool span_fill_on_screen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint16_t* segs,
                                const uint8_t* fills, int n) {
  if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || x1 > layout.last_x || y1 > layout.last_y) return false;
  if (x2 > layout.last_x) x2 = layout.last_x;
  if (y2 > layout.last_y) y2 = layout.last_y;
  constexpr int16_t low = static_cast<int16_t>((1 << layout.shift) - 1);
  const int16_t first_col = static_cast<int16_t>(x1 >> layout.shift),
                cols = static_cast<int16_t>((x2 >> layout.shift) - first_col);
  const uint8_t left = layout.left_edge[x1 & low], right = layout.right_edge[x2 & low];
  const int16_t rows = static_cast<int16_t>(y2 - y1 + 1);
  const uint16_t first_line = layout.row_offset(y1);
  // The lowest and the highest line offset of the rows: the first or the
  // second row's, the last or the last but one's (the CGA's banks
  // interleave).
  uint16_t low_line = first_line, high_line = first_line;
  if (rows > 1) {
    const uint16_t second = layout.row_offset(static_cast<int16_t>(y1 + 1)), last = layout.row_offset(y2),
                   before_last = layout.row_offset(static_cast<int16_t>(y2 - 1));
    low_line = second < first_line ? second : first_line;
    high_line = last > before_last ? last : before_last;
  }
  // A partial byte is merged, a read and a write.
  const uint32_t row_accesses =
      cols == 0 ? ((left & right) == 0xFF ? 1u : 2u)
                : static_cast<uint32_t>(cols - 1) + (left == 0xFF ? 1u : 2u) + (right == 0xFF ? 1u : 2u);
  uint8_t* runs[SPAN_MAX_PLANES];
  if (n > SPAN_MAX_PLANES || !mem_runs(segs, n, static_cast<uint16_t>(low_line + first_col),
                                       static_cast<uint32_t>(high_line - low_line + cols + 1),
                                       row_accesses * static_cast<uint32_t>(rows), true, runs))
    return false;
  uint16_t line = first_line;
  for (int16_t row = 1;; ++row) {
    // The runs start at the lowest line's first byte.
    const int32_t at = line - low_line;
    for (int k = 0; k < n; ++k) {
      uint8_t* bytes = runs[k] + at;
      const uint8_t fill = fills[k];
      if (cols == 0) {
        bytes[0] = span_merge(fill, bytes[0], static_cast<uint8_t>(left & right));
      } else {
        bytes[0] = span_merge(fill, bytes[0], left);
        if (cols > 1) std::memset(bytes + 1, fill, static_cast<size_t>(cols - 1));
        bytes[cols] = span_merge(fill, bytes[cols], right);
      }
    }
    if (row == rows) return true;
    line = layout.next_row(line);
  }
}
