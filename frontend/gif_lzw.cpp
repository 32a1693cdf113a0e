#include "frontend/gif_lzw.h"

#include <cstring>
#include <vector>

namespace {

constexpr int max_codes = 4096;

// Codes of at most 12 bits, least significant bit first, cut into
// sub-blocks of 255 bytes.
struct bit_sink {
  std::string& out;
  uint32_t bits = 0;
  int count = 0;
  unsigned char block[255] = {};
  int used = 0;
  void byte(unsigned char b) {
    block[used++] = b;
    if (used == 255) flush();
  }
  void put(int code, int size) {
    bits |= uint32_t(code) << count;
    count += size;
    while (count >= 8) {
      byte(static_cast<unsigned char>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  void flush() {
    if (used == 0) return;
    out.push_back(char(used));
    out.append(reinterpret_cast<const char*>(block), size_t(used));
    used = 0;
  }
  void end() {
    if (count > 0) byte(static_cast<unsigned char>(bits));
    count = 0;
    flush();
  }
};

}  // namespace

void gif_lzw_compress(const uint8_t* pixels, size_t n, int code_size, std::string& out) {
  const int colours = 1 << code_size, clear = colours, stop = clear + 1;
  // next[code * colours + colour]: the code of that string followed by
  // that colour, 0 when there is none (no string's code is 0 but a
  // single colour's, which is never made anew). Each worker keeps its own.
  thread_local std::vector<uint16_t> next;
  next.assign(size_t(max_codes) * size_t(colours), 0);
  bit_sink sink{out};
  int size = code_size + 1, free_code = clear + 2;
  sink.put(clear, size);
  if (n == 0) {
    sink.put(stop, size);
    sink.end();
    return;
  }
  uint16_t* const table = next.data();
  const unsigned mask = unsigned(colours - 1);
  unsigned prefix = pixels[0] & mask;
  for (size_t i = 1; i < n; ++i) {
    const unsigned c = pixels[i] & mask;
    const size_t at = size_t(prefix) << code_size | c;
    if (const unsigned known = table[at]) {
      prefix = known;
      continue;
    }
    sink.put(int(prefix), size);
    if (free_code < max_codes) {
      if (free_code == 1 << size) ++size;
      table[at] = uint16_t(free_code++);
    } else {
      // The table is full: it starts again.
      sink.put(clear, size);
      std::memset(table, 0, next.size() * sizeof *table);
      size = code_size + 1;
      free_code = clear + 2;
    }
    prefix = c;
  }
  sink.put(int(prefix), size);
  sink.put(stop, size);
  sink.end();
}
