// The IBM PC colour-graphics driver: 320 x 200 in four colours, mode 4.
#pragma once
#include "display/display.h"

extern const scr_op cga_driver[];

#include "display/span.h"

using cga_span = scr_span;
void cga_span_setup(int16_t x1, int16_t x2, cga_span& s);
uint16_t cga_row_offset(int16_t y);
