#include "frontend/gif_lzw.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned max_codes = 4096;

// table[code << code_size | colour]: the code of that string followed by
// that colour, 0 when there is none (no string's code is 0 but a single
// colour's, which is never made anew).
uint16_t* thread_table(int code_size) {
  thread_local std::vector<uint16_t> table;
  table.assign(static_cast<size_t>(max_codes) << code_size, 0);
  return table.data();
}

}  // namespace

gif_lzw::gif_lzw(int code_size, std::string& out) : gif_lzw(code_size, out, nullptr, true) {}

gif_lzw::gif_lzw(int code_size, gif_lzw_band& band, bool first) : gif_lzw(code_size, band.bytes, &band, first) {
  band.bytes.clear();
}

gif_lzw::gif_lzw(int code_size, std::string& out, gif_lzw_band* band, bool clear_first)
    : out_(out),
      band_(band),
      code_size_(code_size),
      size_(code_size + 1),
      clear_(1u << code_size),
      free_code_(clear_ + 2),
      mask_(clear_ - 1),
      table_(thread_table(code_size)) {
  if (clear_first) put(clear_);
}

// Codes of at most 12 bits, least significant bit first, cut into
// sub-blocks of 255 bytes.
void gif_lzw::put(unsigned code) {
  bits_ |= static_cast<uint32_t>(code) << count_;
  count_ += size_;
  while (count_ >= 8) {
    byte(static_cast<unsigned char>(bits_));
    bits_ >>= 8;
    count_ -= 8;
  }
}

void gif_lzw::byte(unsigned char b) {
  block_[used_++] = b;
  if (used_ == 255) flush_block();
}

void gif_lzw::flush_block() {
  if (used_ == 0) return;
  if (!band_) out_.push_back(static_cast<char>(used_));
  out_.append(reinterpret_cast<const char*>(block_), static_cast<size_t>(used_));
  used_ = 0;
}

void gif_lzw::add(const uint8_t* pixels, size_t n) {
  if (n == 0) return;
  size_t i = 0;
  if (!started_) {
    prefix_ = pixels[i++] & mask_;
    started_ = true;
  }
  // Locals, so that the loop keeps them in registers.
  uint16_t* const table = table_;
  const int shift = code_size_;
  const unsigned mask = mask_;
  unsigned prefix = prefix_;
  for (; i < n; ++i) {
    const unsigned c = pixels[i] & mask;
    const size_t at = static_cast<size_t>(prefix) << shift | c;
    if (const unsigned known = table[at]) {
      prefix = known;
      continue;
    }
    put(prefix);
    if (free_code_ < max_codes) {
      if (free_code_ == 1u << size_) ++size_;
      table[at] = static_cast<uint16_t>(free_code_++);
    } else {
      // The table is full: it starts again.
      put(clear_);
      std::memset(table, 0, (static_cast<size_t>(max_codes) << shift) * sizeof *table);
      size_ = code_size_ + 1;
      free_code_ = clear_ + 2;
    }
    prefix = c;
  }
  prefix_ = prefix;
}

void gif_lzw::last_string() {
  if (started_) put(prefix_);
  // A reader adds a string for the last code too, and widens its codes
  // when that fills the present width: the code after it is read that wide.
  if (started_ && free_code_ < max_codes && free_code_ == 1u << size_) ++size_;
}

void gif_lzw::finish() {
  last_string();
  put(clear_ + 1);
  close_bits();
}

void gif_lzw::end_band() {
  last_string();
  put(clear_);
  close_bits();
}

// The last byte, filled up with zero bits (a band says how many are its).
void gif_lzw::close_bits() {
  const int tail = count_;
  if (count_ > 0) byte(static_cast<unsigned char>(bits_));
  count_ = 0;
  flush_block();
  if (band_) band_->bit_count = band_->bytes.size() * 8 - static_cast<size_t>(tail > 0 ? 8 - tail : 0);
}

void gif_lzw_join(const gif_lzw_band* bands, size_t n, std::string& out) {
  std::string raw;
  uint32_t bits = 0;  // those not yet in raw, count of them
  int count = 0;
  for (size_t b = 0; b < n; ++b) {
    const gif_lzw_band& band = bands[b];
    const size_t whole = band.bit_count / 8;
    const int rest = static_cast<int>(band.bit_count % 8);
    if (count == 0) {
      raw.append(band.bytes, 0, whole);
    } else {
      for (size_t k = 0; k < whole; ++k) {
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(band.bytes[k])) << count;
        raw.push_back(static_cast<char>(bits));
        bits >>= 8;
      }
    }
    if (rest > 0) {
      bits |= (static_cast<uint32_t>(static_cast<uint8_t>(band.bytes[whole])) & ((1u << rest) - 1)) << count;
      count += rest;
      if (count >= 8) {
        raw.push_back(static_cast<char>(bits));
        bits >>= 8;
        count -= 8;
      }
    }
  }
  if (count > 0) raw.push_back(static_cast<char>(bits));
  for (size_t at = 0; at < raw.size(); at += 255) {
    const size_t k = std::min<size_t>(255, raw.size() - at);
    out.push_back(static_cast<char>(k));
    out.append(raw, at, k);
  }
}

void gif_lzw_compress(const uint8_t* pixels, size_t n, int code_size, std::string& out) {
  gif_lzw lzw(code_size, out);
  lzw.add(pixels, n);
  lzw.finish();
}
