// The LZW compression of a GIF picture: what giflib's writer does for a
// picture, several times faster (a table indexed by code and colour
// instead of a hash), so that a recording keeps up with the drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One band of a picture compressed in bands, each on its own (side by
// side): its codes, least significant bit first, bit_count bits long. A band
// ends with the clear code, so that the next one starts afresh; the last
// ends with the end code.
struct gif_lzw_band {
  std::string bytes;
  size_t bit_count = 0;
};

// Compresses colour indices, each below 1 << code_size (code_size 2 to 8:
// that of the picture's colour table, at least 2), given a piece at a time
// (a row), into `out`: the data sub-blocks, each after its length byte,
// without the code size byte that precedes them nor the empty block that
// ends them. One at a time on a thread: the table is the thread's own.
class gif_lzw {
 public:
  gif_lzw(int code_size, std::string& out);
  // A band: the first starts with the clear code, the others follow one
  // that ended with it.
  gif_lzw(int code_size, gif_lzw_band& band, bool first);
  void add(const uint8_t* pixels, size_t n);
  // The last string and the end; nothing may be added after.
  void finish();
  // The last string and the clear code, for a band but the last.
  void end_band();

 private:
  gif_lzw(int code_size, std::string& out, gif_lzw_band* band, bool clear_first);
  void last_string();
  void close_bits();
  void put(unsigned code);
  void byte(unsigned char b);
  void flush_block();

  std::string& out_;
  gif_lzw_band* band_ = nullptr;  // raw codes, not sub-blocks
  int code_size_, size_;
  unsigned clear_, free_code_, mask_;
  uint16_t* table_;
  unsigned prefix_ = 0;
  bool started_ = false;
  uint32_t bits_ = 0;
  int count_ = 0;
  unsigned char block_[255] = {};
  int used_ = 0;
};

// The whole of `n` pixels at once.
void gif_lzw_compress(const uint8_t* pixels, size_t n, int code_size, std::string& out);
// The bands of a picture, in order, as its data sub-blocks (as gif_lzw's).
void gif_lzw_join(const gif_lzw_band* bands, size_t n, std::string& out);
