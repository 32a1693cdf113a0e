// The colour-graphics adapter (and, on the mono machine, the monochrome
// adapter): mode set, the BIOS teletype into video memory, and the picture
// of the screen for the front ends.
#pragma once
#include <cstdint>

void cga_set_mode(uint8_t mode);      // clears video memory, homes the cursor
void cga_teletype(uint8_t ch);        // CR, LF, BS, BEL and glyphs, scrolling
uint8_t cga_text_cols();              // 80 in modes 3 and 7, 40 in mode 4
uint8_t cga_mode_cols(uint8_t mode);  // the same for any mode
