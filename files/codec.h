// The adaptive delta bit-stream codec of the picture data file.
#pragma once
#include <cstdint>

struct bit_buffer {
  int16_t nbits;
  uint16_t bits;
};

struct slow_data {
  uint16_t val;
  int16_t width;
  uint16_t mask;
  int16_t timer;
};

extern const uint16_t low_mask[17];
extern bit_buffer out_bits, in_bits;
// Coders, writing side then reading side: x, y, value, control.
extern slow_data out_x, out_y, out_value, out_control;
extern slow_data in_x, in_y, in_value, in_control;

// The word sink and source (the picture data file binds them).
extern void (*codec_put_word)(uint16_t w);
extern uint16_t (*codec_get_word)();

void put_bits(int16_t n, uint16_t v);
void flush_bits();
uint16_t get_bits(int16_t n);
void slow_init(slow_data& c);
void slow_encode(slow_data& c, int16_t v);
int16_t slow_decode(slow_data& c);
void slow_adapt(slow_data& c, int16_t d);
void slow_dump(const slow_data& c, const char* name);
void codec_reset_output();
void codec_reset_input();
