// One-pixel frames saved and drawn edge by edge. Each call takes a position
// in a save buffer and returns the position after the bytes it used, so
// several frames follow one another in one buffer.
#pragma once
#include <cstdint>

// The zoom box's save buffer: room for two frames around the whole screen.
extern uint8_t* frame_buf;
// Allocates frame_buf, once at start.
void frame_buf_alloc();

uint16_t frame_size(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
uint8_t* edge_save_fill(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t color);
uint8_t* frame_draw(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t color);
uint8_t* frame_restore(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
