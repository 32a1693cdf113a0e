// The IBM PC colour-graphics driver: 320 x 200 in four colours, mode 4.
#pragma once
#include "display/display.h"

extern const scr_op cga_driver[];

// The span of a rectangle's rows, shared with the tests.
struct cga_span {
  uint8_t left_mask, right_mask;
  int16_t left_col, mid_col, mid_count, right_col;
};
void cga_span_setup(int16_t x1, int16_t x2, cga_span& s);
uint16_t cga_row_offset(int16_t y);
