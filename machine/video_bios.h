// Interrupt 10h of the PC: read mode (0Fh), set mode (00h), set cursor
// (02h), read cursor (03h), teletype (0Eh). Returns AX as the BIOS leaves it.
#pragma once
#include <cstdint>

uint16_t int10(uint16_t ax, uint16_t bx, uint16_t dx);

extern uint8_t video_mode;  // 3, 4 or 7
extern uint8_t cursor_row, cursor_col;
extern bool cursor_shown;  // the console cursor the front ends draw
