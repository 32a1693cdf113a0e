// The IBM PC colour-graphics driver: 320 x 200 in four colours, mode 4.
#pragma once
#include "display/display.h"

extern const scr_op_list cga_driver;

#include "display/span.h"

void cga_span_setup(int16_t x1, int16_t x2, scr_span& s);
uint16_t cga_row_offset(int16_t y);
