// The Zenith Z-100 colour driver: 640 x 225 in eight colours, three planes.
#pragma once
#include "display/display.h"

extern const scr_op z100_driver[];

// The span of a rectangle's rows, shared with the tests.
struct z100_span {
  uint8_t left_mask, right_mask;
  int16_t left_col, mid_col, mid_count, right_col;
};
void z100_span_setup(int16_t x1, int16_t x2, z100_span& s);
// Offset of pixel row y within each plane, and the row walk's step to the next row.
uint16_t z100_row_offset(int16_t y);
uint16_t z100_next_row(uint16_t line_offset);
