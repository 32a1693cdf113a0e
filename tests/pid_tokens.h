// Picture data files taken apart into their values and put together again,
// in either form, for tests that make older-form files and damaged files.
// The values are read and written with the program's own coders, in memory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/codec.h"
#include "files/pid_file.h"

struct pid_token {
  char stream;    // 'c' control, 'v' value, 'x', 'y'
  int16_t value;  // pixels for x and y
  int16_t block;  // the block size under which it was read
};

struct pid_parts {
  std::string text;  // header line to the ^Z word, inclusive
  std::vector<pid_token> tokens;
  // Where the binary part begins in the file of either form.
  size_t binary_offset(bool rev1 = true) const { return text.size() - text.find("\r\n") + (rev1 ? 30 : 48); }
};

inline const std::string pid_older_header = "LINES MUST HAVE EVEN LENGTH AND END IN <cr><lf>.";

namespace pid_tokens_detail {
inline std::string source;
inline size_t at;
inline std::string sink;
inline uint16_t get_word() {
  uint16_t w = 0xFFFF;
  if (at + 1 < source.size())
    w = static_cast<uint16_t>(static_cast<uint8_t>(source[at]) | static_cast<uint8_t>(source[at + 1]) << 8);
  at += 2;
  return w;
}
inline void put_word(uint16_t w) {
  sink += static_cast<char>(w & 0xFF);
  sink += static_cast<char>(w >> 8);
}
}  // namespace pid_tokens_detail

// Splits a file the program wrote (rev. 1 or older form, complete or
// interrupted) into its text part and its values.
inline pid_parts pid_split(const std::string& file) {
  namespace tk = pid_tokens_detail;
  pid_parts p;
  const size_t warning = file.find("WARNING");
  const size_t eof = file.find("\r\n\x1a", warning) + 4;
  p.text = file.substr(0, eof);
  tk::source = file.substr(eof);
  tk::at = 0;
  const bool rev1 = file.compare(0, 30, pid_header_rev1) == 0;
  codec_get_word = tk::get_word;
  codec_reset_input();
  rev1_input = rev1;
  set_block_size(1);
  auto take = [&](char stream) {
    int16_t v;
    switch (stream) {
      case 'c': v = get_control(); break;
      case 'v': v = get_value(); break;
      case 'x': v = get_x(); break;
      default: v = get_y(); break;
    }
    p.tokens.push_back({stream, v, block_size});
    return v;
  };
  take('c');
  take('c');
  take('v');
  for (;;) {
    const int16_t size = take('c');
    if (size < 0) break;
    set_block_size(size);
    p.tokens.back().block = size;
    while (take('v') >= 0) {
      take('x');
      take('y');
    }
    if (take('c') < 0) continue;
    for (int k = 0; k < 4; ++k) take('c');
    for (int list = 0; list < 6; ++list)
      while (take('c') != 0 && tk::at <= tk::source.size() + 2)
        for (char s : {'x', 'y', 'v', 'x', 'y', 'v'}) take(s);
    break;
  }
  return p;
}

// Puts the parts together in rev. 1 or in the older form.
inline std::string pid_join(const pid_parts& p, bool rev1) {
  namespace tk = pid_tokens_detail;
  const std::string header = rev1 ? std::string(pid_header_rev1) : pid_older_header;
  std::string out = header + p.text.substr(p.text.find("\r\n"));
  tk::sink.clear();
  codec_put_word = tk::put_word;
  codec_reset_output();
  for (const pid_token& t : p.tokens) {
    if (!rev1) {
      tk::put_word(static_cast<uint16_t>(t.value));
      continue;
    }
    set_block_size(t.block);
    switch (t.stream) {
      case 'c': slow_encode(out_control, t.value); break;
      case 'v': slow_encode(out_value, t.value); break;
      case 'x': slow_encode(out_x, static_cast<int16_t>(t.value >> block_shift)); break;
      default: slow_encode(out_y, static_cast<int16_t>(t.value >> block_shift)); break;
    }
  }
  if (rev1) flush_bits();
  return out + tk::sink;
}

// Index of the n-th token (from 0) of the stream after position `from`.
inline size_t pid_find(const pid_parts& p, char stream, int16_t value, size_t from = 0) {
  for (size_t k = from; k < p.tokens.size(); ++k)
    if (p.tokens[k].stream == stream && p.tokens[k].value == value) return k;
  return std::string::npos;
}

// The byte offset of the word that holds the last bits of token k in the
// file pid_join makes of p.
inline long pid_token_offset(const pid_parts& p, size_t k, bool rev1) {
  if (!rev1) return static_cast<long>(p.binary_offset(false) + 2 * k);
  pid_parts prefix = p;
  prefix.tokens.resize(k + 1);
  return static_cast<long>(pid_join(prefix, true).size()) - 2;
}

// A pair element as a picture file holds it: end 1 (the higher level) and
// end 2, each a block corner in pixels and its level.
struct pid_pair {
  int16_t x1, y1, l1, x2, y2, l2;
};

// An interrupted picture file as the program writes one: the text part of
// `like` (a file of the same display), the peak, every pass from b0 down to
// `block` without block records, and there the interruption with no peak
// blocks yet and the six lists given, in the order of the file (oldopl,
// ucopl, oplt, fpl, apl, opl), each element in the order given.
inline std::string pid_interrupted(const std::string& like, int16_t peak_x, int16_t peak_y, int16_t peak_level,
                                   int16_t b0, int16_t block, const std::vector<pid_pair> (&lists)[6]) {
  pid_parts p;
  p.text = pid_split(like).text;
  auto put = [&p](char stream, int16_t v, int16_t b) { p.tokens.push_back({stream, v, b}); };
  put('c', peak_x, 1);
  put('c', peak_y, 1);
  put('v', peak_level, 1);
  for (int16_t s = b0; s > block; s = static_cast<int16_t>(s / 2)) {
    put('c', s, s);
    put('v', -1, s);
    put('c', -1, s);
  }
  put('c', block, block);
  put('v', -1, block);
  put('c', 0, block);
  for (int k = 0; k < 4; ++k) put('c', -1, block);
  for (const std::vector<pid_pair>& list : lists) {
    for (const pid_pair& e : list) {
      put('c', -1, block);
      put('x', e.x1, block);
      put('y', e.y1, block);
      put('v', e.l1, block);
      put('x', e.x2, block);
      put('y', e.y2, block);
      put('v', e.l2, block);
    }
    put('c', 0, block);
  }
  return pid_join(p, true);
}
