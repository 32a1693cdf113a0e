// The Zenith Z-100 colour driver: 640 x 225 in eight colours, three planes.
#pragma once
#include "display/display.h"

extern const scr_op_list z100_driver;

#include "display/span.h"

void z100_span_setup(int16_t x1, int16_t x2, scr_span& s);
// Offset of pixel row y within each plane, and the row walk's step to the next row.
uint16_t z100_row_offset(int16_t y);
uint16_t z100_next_row(uint16_t off);
