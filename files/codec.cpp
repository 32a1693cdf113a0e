// The adaptive delta bit-stream: fields packed from the lowest bit of 16-bit
// words upward, each value coded as its difference from the previous value
// of its kind in a width that follows the recent size of those differences.
#include "files/codec.h"

#include "machine/crt.h"

const uint16_t low_mask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                               0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

bit_buffer out_bits, in_bits;
slow_data out_x, out_y, out_value, out_control;
slow_data in_x, in_y, in_value, in_control;

void (*codec_put_word)(uint16_t w);
uint16_t (*codec_get_word)();

// A shift by 16 or more moves every bit out and gives 0, which a plain
// shift does not promise for counts of an int's width or more.
static uint16_t shr(uint16_t v, int n) { return n >= 16 ? 0 : static_cast<uint16_t>(v >> n); }
static uint16_t shl(uint16_t v, int n) { return n >= 16 ? 0 : static_cast<uint16_t>(v << n); }

void put_bits(int16_t n, uint16_t v) {
  v &= low_mask[n];
  out_bits.bits |= shl(v, out_bits.nbits);
  out_bits.nbits += n;
  if (out_bits.nbits >= 16) {
    codec_put_word(out_bits.bits);
    out_bits.nbits -= 16;
    out_bits.bits = shr(v, n - out_bits.nbits);
  }
}

void flush_bits() {
  if (out_bits.nbits != 0) codec_put_word(out_bits.bits);
}

uint16_t get_bits(int16_t n) {
  uint16_t r = low_mask[n] & in_bits.bits;
  if (in_bits.nbits < n) {
    in_bits.bits = codec_get_word();
    int16_t s = in_bits.nbits;
    n -= s;
    r |= shl(low_mask[n] & in_bits.bits, s);
    in_bits.nbits = 16;
  }
  in_bits.nbits -= n;
  in_bits.bits = shr(in_bits.bits, n);
  return r;
}

// The 16-bit magnitude of a difference; -32768 stays the pattern 0x8000.
static uint16_t magnitude(int16_t d) {
  return d < 0 ? static_cast<uint16_t>(-static_cast<int32_t>(d)) : static_cast<uint16_t>(d);
}

static void widen(slow_data& c) {
  c.width++;
  c.mask = static_cast<uint16_t>(c.mask << 1);
}

void slow_init(slow_data& c) {
  c.val = 0;
  c.width = 1;
  c.mask = 0xFFFF;
  c.timer = 1;
}

void slow_encode(slow_data& c, int16_t v) {
  int16_t d = static_cast<int16_t>(static_cast<uint16_t>(v) - c.val);
  while ((magnitude(d) & c.mask) != 0 && c.width < 16) {
    put_bits(c.width, c.mask);  // the most negative field value escapes
    widen(c);
  }
  put_bits(c.width, static_cast<uint16_t>(d));
  c.val = static_cast<uint16_t>(v);
  slow_adapt(c, d);
}

int16_t slow_decode(slow_data& c) {
  uint16_t a;
  for (;;) {
    a = get_bits(c.width);
    if ((a & c.mask) != 0) a |= c.mask;
    if (a != c.mask || a == 0x8000) break;
    widen(c);
  }
  c.val = static_cast<uint16_t>(c.val + a);
  slow_adapt(c, static_cast<int16_t>(a));
  return static_cast<int16_t>(c.val);
}

void slow_adapt(slow_data& c, int16_t d) {
  for (;;) {
    if ((magnitude(d) & (c.mask >> 1)) != 0) {
      c.timer = c.width;  // the full width was needed: hold it
      return;
    }
    if (c.width == 1) return;
    if (--c.timer != 0) return;
    c.width--;
    c.mask = static_cast<uint16_t>(static_cast<int16_t>(c.mask) >> 1);  // the top bit stays set
    c.timer = 1;
  }
}

void slow_dump(const slow_data& c, const char* name) {
  con_printf("\n%s : slow_data : ", name);
  con_printf("val=%4x,width=%2d,mask=%4x,timer=%2d", c.val, c.width, c.mask, c.timer);
}

static void reset_side(bit_buffer& b, slow_data& x, slow_data& y, slow_data& value, slow_data& control) {
  b.nbits = 0;
  b.bits = 0;
  slow_init(x);
  slow_init(y);
  slow_init(value);
  slow_init(control);
}

void codec_reset_output() { reset_side(out_bits, out_x, out_y, out_value, out_control); }
void codec_reset_input() { reset_side(in_bits, in_x, in_y, in_value, in_control); }
