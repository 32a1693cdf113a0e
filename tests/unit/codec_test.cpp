// The bit packing and the adaptive coder, checked against words built bit
// by bit by hand, and against themselves in round trips.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "files/codec.h"

namespace {

std::vector<uint16_t> sink;
std::vector<uint16_t> source;
size_t source_pos;

void sink_word(uint16_t w) { sink.push_back(w); }
uint16_t source_word() { return source_pos < source.size() ? source[source_pos++] : 0xFFFF; }

struct CodecTest : ::testing::Test {
  void SetUp() override {
    sink.clear();
    source.clear();
    source_pos = 0;
    codec_put_word = sink_word;
    codec_get_word = source_word;
    codec_reset_output();
    codec_reset_input();
  }
  // Whatever was written becomes the input.
  void rewind() {
    source = sink;
    source_pos = 0;
  }
};

// Packs (width, value) fields from the lowest bit upward, one bit at a
// time: an independent statement of the packing rule.
std::vector<uint16_t> pack(const std::vector<std::pair<int, uint32_t>>& fields) {
  std::vector<uint16_t> words;
  int bit = 0;
  for (auto [width, value] : fields)
    for (int i = 0; i < width; i++, bit++) {
      if (bit % 16 == 0) words.push_back(0);
      if ((value >> i) & 1) words.back() |= static_cast<uint16_t>(1u << (bit % 16));
    }
  return words;
}

// The escape fields a coder writes when it widens from `from` to `to`.
void escapes(std::vector<std::pair<int, uint32_t>>& f, int from, int to) {
  for (int w = from; w < to; w++) f.push_back({w, 1u << (w - 1)});
}

struct worked_case {
  const char* name;
  std::vector<int16_t> values;
  std::vector<uint16_t> words;
  int16_t width, timer;
  uint16_t mask;
};

TEST_F(CodecTest, WorkedExamplesBitForBit) {
  const worked_case cases[] = {
      {"zero", {0}, {0x0000}, 1, 1, 0xFFFF},
      {"one", {1}, {0x0003}, 2, 2, 0xFFFE},
      {"minus one", {-1}, {0x0007}, 2, 2, 0xFFFE},
      {"five", {5}, {0x0165}, 4, 4, 0xFFF8},
      {"three ten times", std::vector<int16_t>(10, 3), {0x001D, 0x0000}, 1, 1, 0xFFFF},
  };
  for (const auto& c : cases) {
    SetUp();
    for (int16_t v : c.values) slow_encode(out_value, v);
    flush_bits();
    EXPECT_EQ(sink, c.words) << c.name;
    EXPECT_EQ(out_value.width, c.width) << c.name;
    EXPECT_EQ(out_value.timer, c.timer) << c.name;
    EXPECT_EQ(out_value.mask, c.mask) << c.name;

    rewind();
    for (int16_t v : c.values) EXPECT_EQ(slow_decode(in_value), v) << c.name;
    EXPECT_EQ(source_pos, c.words.size()) << c.name;
    EXPECT_EQ(in_value.width, c.width) << c.name;
    EXPECT_EQ(in_value.timer, c.timer) << c.name;
  }
}

TEST_F(CodecTest, FieldEndingAtBit15WritesItsWordAtOnce) {
  put_bits(10, 0x3FF);
  put_bits(6, 0x2A);
  ASSERT_EQ(sink, (std::vector<uint16_t>{0xABFF}));
  EXPECT_EQ(out_bits.nbits, 0);
  EXPECT_EQ(out_bits.bits, 0);
  flush_bits();
  EXPECT_EQ(sink.size(), 1u);
}

TEST_F(CodecTest, SixteenBitFieldCrossesAWord) {
  put_bits(5, 0x15);
  put_bits(16, 0xBEEF);
  ASSERT_EQ(sink, (std::vector<uint16_t>{static_cast<uint16_t>(0x15 | (0xBEEF << 5))}));
  EXPECT_EQ(out_bits.nbits, 5);
  EXPECT_EQ(out_bits.bits, 0xBEEF >> 11);
  flush_bits();
  EXPECT_EQ(sink, pack({{5, 0x15}, {16, 0xBEEF}}));

  rewind();
  EXPECT_EQ(get_bits(5), 0x15);
  EXPECT_EQ(get_bits(16), 0xBEEF);
  EXPECT_EQ(source_pos, 2u);
}

TEST_F(CodecTest, PutBitsKeepsOnlyTheLowBits) {
  put_bits(3, 0xFFFA);
  put_bits(13, 0);
  EXPECT_EQ(sink, (std::vector<uint16_t>{0x0002}));
}

// From -1 to 32767 the difference is -32768: escapes at every width from 2
// up to 15, then the pattern 0x8000 at width 16, which is a value there.
TEST_F(CodecTest, MinusThirtyTwoThousandDifference) {
  slow_encode(out_control, -1);
  slow_encode(out_control, 32767);
  flush_bits();
  std::vector<std::pair<int, uint32_t>> f = {{1, 1}, {2, 3}};
  escapes(f, 2, 16);
  f.push_back({16, 0x8000});
  EXPECT_EQ(sink, pack(f));
  EXPECT_EQ(out_control.width, 16);
  EXPECT_EQ(out_control.mask, 0x8000);
  EXPECT_EQ(out_control.timer, 1);  // -32768 counts as narrow

  rewind();
  EXPECT_EQ(slow_decode(in_control), -1);
  EXPECT_EQ(slow_decode(in_control), 32767);
  EXPECT_EQ(in_control.width, 16);
  EXPECT_EQ(in_control.timer, 1);
  EXPECT_EQ(source_pos, sink.size());
}

// Every escape from width 1 to 16 is written and read back, then the width
// falls again as small differences follow.
TEST_F(CodecTest, EscapesUpToWidthSixteenAndBack) {
  const int16_t values[] = {0, 20000, -20000, -20001, -20001, -20001, 0, 0, 0, 5, 5};
  for (int16_t v : values) slow_encode(out_y, v);
  int16_t top_width = 0;
  flush_bits();
  rewind();
  for (int16_t v : values) {
    EXPECT_EQ(slow_decode(in_y), v);
    top_width = std::max(top_width, in_y.width);
  }
  EXPECT_EQ(top_width, 16);
  EXPECT_EQ(in_y.width, out_y.width);
  EXPECT_EQ(in_y.timer, out_y.timer);
  EXPECT_EQ(source_pos, sink.size());

  // The first field after 0 is at width 16 with no escape of its own there.
  SetUp();
  slow_encode(out_y, 20000);
  flush_bits();
  std::vector<std::pair<int, uint32_t>> f;
  escapes(f, 1, 16);
  f.push_back({16, 20000});
  EXPECT_EQ(sink, pack(f));
}

// A coder at the given width, its mask to match.
slow_data coder_at(int16_t width, int16_t timer) {
  return {0, width, static_cast<uint16_t>(0xFFFF << (width - 1)), timer};
}

struct adapt_case {
  int16_t width, timer, d;
  int16_t want_width, want_timer;
};

TEST_F(CodecTest, AdaptRules) {
  const adapt_case cases[] = {
      {5, 1, 0, 1, 1},         // a zero difference shrinks all the way at once
      {5, 1, 3, 3, 3},         // 3 needs bit 1: it holds width 3, timer reloaded
      {4, 2, -4, 4, 4},        // the full width needed: timer = width
      {4, 3, 1, 4, 2},         // narrow, timer not yet out
      {1, 1, 0, 1, 1},         // width 1 never narrows
      {16, 2, -32768, 16, 1},  // -32768 counts as narrow: the timer runs
      {16, 1, -32768, 1, 1},   // ... and, run out, the width falls to 1
  };
  for (const auto& c : cases) {
    slow_data s = coder_at(c.width, c.timer);
    slow_adapt(s, c.d);
    EXPECT_EQ(s.width, c.want_width) << c.width << " " << c.d;
    EXPECT_EQ(s.timer, c.want_timer) << c.width << " " << c.d;
    EXPECT_EQ(s.mask, coder_at(s.width, 0).mask) << c.width << " " << c.d;
  }
}

// Any interleaving of the four coders reads back value for value, with the
// decoders in the encoders' state and exactly the words that were written.
TEST_F(CodecTest, RandomInterleavingsRoundTrip) {
  std::mt19937 rng(1985);
  for (int round = 0; round < 200; round++) {
    SetUp();
    slow_data* out[4] = {&out_x, &out_y, &out_value, &out_control};
    slow_data* in[4] = {&in_x, &in_y, &in_value, &in_control};
    struct call {
      int k;
      int16_t v, width;
    };
    std::vector<call> calls;
    int n = 1 + static_cast<int>(rng() % 400);
    int16_t last[4] = {};
    for (int i = 0; i < n; i++) {
      int k = static_cast<int>(rng() % 4);
      int spread = 1 << (rng() % 17);  // differences from tiny to any
      int16_t v = (rng() % 8 == 0) ? static_cast<int16_t>(rng())
                                   : static_cast<int16_t>(last[k] + static_cast<int>(rng() % spread) - spread / 2);
      last[k] = v;
      slow_encode(*out[k], v);
      calls.push_back({k, v, out[k]->width});
    }
    flush_bits();
    rewind();
    for (auto [k, v, width] : calls) {
      ASSERT_EQ(slow_decode(*in[k]), v) << "round " << round;
      ASSERT_EQ(in[k]->width, width);
    }
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(in[k]->val, out[k]->val);
      EXPECT_EQ(in[k]->timer, out[k]->timer);
      EXPECT_EQ(in[k]->mask, out[k]->mask);
    }
    EXPECT_EQ(source_pos, sink.size()) << "round " << round;
  }
}

TEST_F(CodecTest, ReadPastTheEndSeesAllOnes) {
  EXPECT_EQ(get_bits(16), 0xFFFF);
  EXPECT_EQ(get_bits(3), 0x7);
  // All ones: the escape at width 1, then -1 at width 2.
  EXPECT_EQ(slow_decode(in_value), -1);
  EXPECT_EQ(in_value.width, 2);
}

TEST_F(CodecTest, ResetsStartEachSideAfresh) {
  slow_encode(out_x, 1000);
  put_bits(3, 5);
  codec_reset_output();
  EXPECT_EQ(out_bits.nbits, 0);
  EXPECT_EQ(out_bits.bits, 0);
  EXPECT_EQ(out_x.val, 0);
  EXPECT_EQ(out_x.width, 1);
  EXPECT_EQ(out_x.mask, 0xFFFF);
  EXPECT_EQ(out_x.timer, 1);
}

}  // namespace
