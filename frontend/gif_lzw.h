// The LZW compression of a GIF picture: what giflib's writer does for a
// picture, several times faster (a table indexed by code and colour
// instead of a hash), so that a recording keeps up with the drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Compresses colour indices, each below 1 << code_size (code_size 2 to 8:
// that of the picture's colour table, at least 2), given a piece at a time
// (a row), into `out`: the data sub-blocks, each after its length byte,
// without the code size byte that precedes them nor the empty block that
// ends them. One at a time on a thread: the table is the thread's own.
class gif_lzw {
 public:
  gif_lzw(int code_size, std::string& out);
  void add(const uint8_t* pixels, size_t n);
  // The last string and the end; nothing may be added after.
  void finish();

 private:
  void put(unsigned code);
  void byte(unsigned char b);
  void flush_block();

  std::string& out_;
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
