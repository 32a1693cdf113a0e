// The 8 x 8 console glyphs, one byte a row, leftmost pixel in bit 7.
#pragma once
#include <cstdint>

extern const uint8_t font8x8[256][8];
