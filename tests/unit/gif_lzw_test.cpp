// The recorder's LZW compression, read back by giflib: every case must
// come back pixel for pixel, across the code size steps, the table filling
// up and starting again, and at every code size a picture can have.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/gif_lzw.h"

namespace {

struct memory_reader {
  std::string bytes;
  size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* data, int n) {
  auto* m = static_cast<memory_reader*>(gif->UserData);
  const size_t k = std::min(static_cast<size_t>(n), m->bytes.size() - m->at);
  std::copy_n(m->bytes.data() + m->at, k, data);
  m->at += k;
  return static_cast<int>(k);
}

void put16(std::string& s, int v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// The pixels compressed in bands of `band` pixels (0: whole), each on its
// own, and joined.
std::string compressed(const std::vector<uint8_t>& pixels, int code_size, size_t band) {
  std::string out;
  if (band == 0) {
    gif_lzw_compress(pixels.data(), pixels.size(), code_size, out);
    return out;
  }
  std::vector<gif_lzw_band> bands((pixels.size() + band - 1) / band);
  for (size_t b = 0; b < bands.size(); ++b) {
    gif_lzw lzw(code_size, bands[b], b == 0);
    lzw.add(pixels.data() + b * band, std::min(band, pixels.size() - b * band));
    if (b + 1 < bands.size())
      lzw.end_band();
    else
      lzw.finish();
  }
  gif_lzw_join(bands.data(), bands.size(), out);
  return out;
}

// A GIF of one picture around the compressed data; giflib's reading of it.
std::vector<uint8_t> round_trip(const std::vector<uint8_t>& pixels, int width, int code_size, std::string& error,
                                size_t band = 0) {
  const int height = static_cast<int>(pixels.size()) / width;
  std::string gif = "GIF89a";
  put16(gif, width);
  put16(gif, height);
  gif.push_back(static_cast<char>(0x80 | (code_size - 1)));  // a global table of 2^code_size colours
  gif.push_back(0);
  gif.push_back(0);
  for (int i = 0; i < 1 << code_size; ++i)
    gif.append({static_cast<char>(i), static_cast<char>(i), static_cast<char>(i)});
  gif.push_back(',');
  put16(gif, 0);
  put16(gif, 0);
  put16(gif, width);
  put16(gif, height);
  gif.push_back(0);
  gif.push_back(static_cast<char>(code_size));
  gif += compressed(pixels, code_size, band);
  gif.push_back(0);
  gif.push_back(';');

  memory_reader m{gif};
  int err = 0;
  GifFileType* in = DGifOpen(&m, read_memory, &err);
  if (!in) {
    error = GifErrorString(err);
    return {};
  }
  std::vector<uint8_t> out;
  if (DGifSlurp(in) != GIF_OK || in->ImageCount != 1)
    error = GifErrorString(in->Error);
  else
    out.assign(in->SavedImages[0].RasterBits, in->SavedImages[0].RasterBits + pixels.size());
  DGifCloseFile(in, &err);
  return out;
}

TEST(gif_lzw, GiflibReadsBackEveryPicture) {
  std::mt19937 pick(7);
  struct picture {
    std::string name;
    int code_size, width;
    std::vector<uint8_t> pixels;
  };
  std::vector<picture> cases;
  cases.push_back({"one pixel", 2, 1, {3}});
  cases.push_back({"one long run: strings grow one by one", 2, 400, std::vector<uint8_t>(400 * 500, 1)});
  for (const int bits : {2, 3, 4, 8}) {
    // Noise fills the table again and again; the codes pass every size.
    std::vector<uint8_t> noise(300 * 200);
    for (uint8_t& p : noise) p = static_cast<uint8_t>(pick() % (1u << bits));
    cases.push_back({"noise of " + std::to_string(bits) + " bits", bits, 300, noise});
  }
  // Bands and runs as in a picture of the set, each row twice as the
  // recording's rows are.
  std::vector<uint8_t> bands;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) bands.push_back(static_cast<uint8_t>(((x / 2) * (x / 2) + (y / 2 / 3) * 7) / 97 % 4));
  cases.push_back({"bands", 2, 640, bands});
  // Just under and over the point where the table is full.
  for (const size_t n : {static_cast<size_t>(4090), static_cast<size_t>(4094), static_cast<size_t>(4095),
                         static_cast<size_t>(4096), static_cast<size_t>(8200)}) {
    std::vector<uint8_t> p(n);
    for (uint8_t& v : p) v = static_cast<uint8_t>(pick() % 256);
    cases.push_back({"noise of " + std::to_string(n) + " pixels", 8, static_cast<int>(n), p});
  }
  for (const picture& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::vector<uint8_t> back = round_trip(c.pixels, c.width, c.code_size, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(back, c.pixels);
  }
}

// A picture given a row at a time, or in pieces of any length, is
// compressed as when given whole.
TEST(gif_lzw, PiecesMakeTheSameDataAsTheWhole) {
  std::mt19937 pick(3);
  std::vector<uint8_t> picture(640 * 100);
  for (size_t k = 0; k < picture.size(); ++k)
    picture[k] = static_cast<uint8_t>(k % 640 < 300 ? (k / 7) % 4 : pick() % 4);
  std::string whole;
  gif_lzw_compress(picture.data(), picture.size(), 2, whole);
  for (const size_t piece :
       {static_cast<size_t>(1), static_cast<size_t>(3), static_cast<size_t>(640), static_cast<size_t>(4097)}) {
    SCOPED_TRACE(piece);
    std::string pieces;
    gif_lzw lzw(2, pieces);
    for (size_t at = 0; at < picture.size(); at += piece)
      lzw.add(picture.data() + at, std::min(piece, picture.size() - at));
    lzw.finish();
    EXPECT_EQ(pieces, whole);
  }
}

TEST(gif_lzw, DataComesInFullSubBlocks) {
  std::vector<uint8_t> noise(20000);
  std::mt19937 pick(1);
  for (uint8_t& p : noise) p = static_cast<uint8_t>(pick() % 4);
  std::string out;
  gif_lzw_compress(noise.data(), noise.size(), 2, out);
  size_t at = 0, blocks = 0;
  while (at < out.size()) {
    const size_t n = static_cast<uint8_t>(out[at]);
    ASSERT_GT(n, 0u);  // no empty block before the end
    if (at + 1 + n < out.size()) {
      EXPECT_EQ(n, 255u) << "block " << blocks;
    }
    at += 1 + n;
    ++blocks;
  }
  EXPECT_EQ(at, out.size());
  EXPECT_GT(blocks, 10u);
}

// The codes of the data as a reader widens them: after each code but a
// clear one the reader's table grows by one, and the codes widen when it
// reaches the next power of two. True when the data ends with the end code
// and nothing follows it but the last byte's padding; a code written at
// the wrong width is read as another code.
bool ends_with_end_code(const std::string& blocks, int code_size) {
  std::string data;
  for (size_t at = 0; at < blocks.size(); at += 1 + static_cast<uint8_t>(blocks[at]))
    data.append(blocks, at + 1, static_cast<uint8_t>(blocks[at]));
  const unsigned clear = 1u << code_size;
  int width = code_size + 1;
  unsigned codes = 0;  // since the last clear code
  size_t bit = 0;
  while (bit + static_cast<size_t>(width) <= data.size() * 8) {
    unsigned code = 0;
    for (int k = 0; k < width; ++k, ++bit) code |= ((static_cast<uint8_t>(data[bit / 8]) >> (bit % 8)) & 1u) << k;
    if (code == clear + 1) return (bit + 7) / 8 == data.size();
    if (code == clear) {
      width = code_size + 1;
      codes = 0;
      continue;
    }
    if (code > clear + 1 + codes) return false;  // a code the reader has no string for
    ++codes;
    if (clear + 1 + codes == 1u << width && width < 12) ++width;
  }
  return false;
}

// Bands compressed on their own and joined are one picture to a reader:
// each band's clear code at the width the reader has reached, whatever
// number of bits each band ends on.
TEST(gif_lzw, BandsMakeOnePicture) {
  std::mt19937 pick(11);
  for (const int bits : {2, 3, 8}) {
    std::vector<uint8_t> runs(640 * 60), noise(5000);
    for (size_t k = 0; k < runs.size(); ++k) runs[k] = static_cast<uint8_t>((k / (1 + k % 640 / 9)) % (1u << bits));
    for (uint8_t& p : noise) p = static_cast<uint8_t>(pick() % (1u << bits));
    for (const auto& [name, pixels, width] : {std::tuple{"runs", runs, 640}, std::tuple{"noise", noise, 100}}) {
      for (const size_t band : {static_cast<size_t>(1), static_cast<size_t>(7), static_cast<size_t>(640),
                                static_cast<size_t>(4093), static_cast<size_t>(9000)}) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(bits) + " bits in bands of " + std::to_string(band));
        std::string error;
        EXPECT_EQ(round_trip(pixels, width, bits, error, band), pixels);
        EXPECT_EQ(error, "");
        EXPECT_TRUE(ends_with_end_code(compressed(pixels, bits, band), bits));
      }
    }
    // Every length of a run of one colour as the first band, so that it
    // ends at every point of the widening.
    for (size_t n = 1; n <= 600; ++n) {
      std::vector<uint8_t> two_bands(n, 1);
      two_bands.resize(n + 50, 2);
      std::string error;
      ASSERT_EQ(round_trip(two_bands, static_cast<int>(two_bands.size()), bits, error, n), two_bands)
          << n << " at " << bits << " bits: " << error;
    }
  }
}

TEST(gif_lzw, TheEndCodeIsWrittenAtTheWidthTheReaderHasReached) {
  // A run of one colour makes strings one longer each, so its lengths put
  // the last code at every point of the widening; noise passes the full
  // table and its clear codes.
  std::mt19937 pick(5);
  for (const int bits : {2, 3, 8}) {
    for (size_t n = 1; n <= 3000; ++n) {
      const std::vector<uint8_t> run(n, 1);
      std::string out;
      gif_lzw_compress(run.data(), run.size(), bits, out);
      ASSERT_TRUE(ends_with_end_code(out, bits)) << "a run of " << n << " at " << bits << " bits";
    }
    for (size_t n = 1; n <= 9000; n += 1 + n / 50) {
      std::vector<uint8_t> noise(n);
      for (uint8_t& p : noise) p = static_cast<uint8_t>(pick() % (1u << bits));
      std::string out;
      gif_lzw_compress(noise.data(), noise.size(), bits, out);
      ASSERT_TRUE(ends_with_end_code(out, bits)) << n << " pixels of noise at " << bits << " bits";
    }
  }
}

}  // namespace
