// The tracer on whole images: the passes and markers of the picture data
// file, the first record rule, an all-level-0 view, the polls of a pass,
// and images stopped by a key and resumed.
#include "engine/tracer.h"
#include "engine_fixture.h"
#include "machine/screen.h"

namespace {

// The binary part of a picture data file, decoded.
struct decoded {
  int16_t peak_x = 0, peak_y = 0, peak_level = 0;
  struct pass {
    int16_t size;
    std::vector<std::array<int16_t, 3>> blocks;  // colour, x, y
  };
  std::vector<pass> passes;
  bool complete = false;  // the end-of-image marker follows the last pass
};

struct tracer : engine_machine {
  // Reads DEFAULT.PID back through the file's own readers.
  static decoded decode() {
    decoded d;
    in_name = "DEFAULT.PID";
    pid_open();
    EXPECT_EQ(open_failed, 0);
    for (int i = 0; i < 14; ++i) get_line();  // up to the image colours
    const int colors = std::atoi(line_buf);
    for (int i = 1; i < 2 * colors; ++i) get_line();
    get_line();  // the warning line
    get_raw_word();
    d.peak_x = get_control();
    d.peak_y = get_control();
    d.peak_level = get_value();
    for (;;) {
      const int16_t size = get_control();
      if (size < 0) {
        d.complete = true;
        break;
      }
      set_block_size(size);
      decoded::pass p{size, {}};
      for (int16_t c = get_value(); c >= 0; c = get_value()) {
        const int16_t x = get_x();
        p.blocks.push_back({c, x, get_y()});
      }
      d.passes.push_back(p);
      if (get_control() >= 0) break;  // interrupted
    }
    pid_close_input();
    return d;
  }
  static screen_image screen() {
    screen_image img;
    screen_capture(img);
    return img;
  }
};

TEST_F(tracer, DefaultImageHasTenPassesAndTheEndMarkers) {
  power_on();
  ASSERT_EQ(create(view_params{}), 0);
  const decoded d = decode();
  ASSERT_TRUE(d.complete);
  std::vector<int16_t> sizes;
  for (const auto& p : d.passes) sizes.push_back(p.size);
  EXPECT_EQ(sizes, (std::vector<int16_t>{512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
  // The first pass draws the one block that covers the screen.
  ASSERT_EQ(d.passes[0].blocks.size(), 1u);
  EXPECT_EQ(d.passes[0].blocks[0][1], 0);
  EXPECT_EQ(d.passes[0].blocks[0][2], 0);
  for (const auto& p : d.passes)
    for (const auto& b : p.blocks) {
      EXPECT_EQ(b[1] % p.size, 0);
      EXPECT_EQ(b[2] % p.size, 0);
    }
  // The binary part ends value -1, control -1, control -1 and then only
  // the zero bits of the last word: nothing after the markers.
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  EXPECT_GT(d.peak_level, 0);

  // Replaying the records onto a cleared screen gives the picture.
  const screen_image shown = screen();
  std::vector<uint8_t> replay(320 * 200, 0);
  for (const auto& p : d.passes)
    for (const auto& b : p.blocks)
      for (int y = b[2]; y < std::min(200, b[2] + p.size); ++y)
        for (int x = b[1]; x < std::min(320, b[1] + p.size); ++x) replay[y * 320 + x] = uint8_t(b[0]);
  EXPECT_EQ(replay, shown.pixels);
}

TEST_F(tracer, FirstRecordOnlyWhenThePeakColourDiffersFromTheClearedScreen) {
  for (int16_t peak_color : {0, 2}) {
    power_on();
    view_params v;
    v.colors = {1, 3, 1, peak_color};  // the peak is inside the set: top level
    ASSERT_EQ(create(v), 0);
    const decoded d = decode();
    ASSERT_FALSE(d.passes.empty());
    EXPECT_EQ(d.passes[0].blocks.size(), peak_color == 0 ? 0u : 1u) << peak_color;
  }
}

TEST_F(tracer, AllLevelZeroViewPollsFiveTimesAPass) {
  power_on();
  view_params v;
  v.x_min = 2.5f;  // |c| > 2 everywhere: every count is 1
  v.x_max = 3.5f;
  v.y_min = 0.5f;
  v.colors = {2, 1, 3};
  v.contours = {2, 50};
  machine_stats.queries = 0;
  ASSERT_EQ(create(v), 0);
  EXPECT_EQ(machine_stats.queries, 10u * 5);
  const decoded d = decode();
  ASSERT_EQ(d.passes.size(), 10u);
  EXPECT_EQ(d.passes[0].blocks.size(), 1u);
  for (size_t k = 1; k < d.passes.size(); ++k) EXPECT_TRUE(d.passes[k].blocks.empty()) << k;
  const screen_image img = screen();
  for (uint8_t p : img.pixels) ASSERT_EQ(p, 2);
}

TEST_F(tracer, InterruptAndResumeGiveTheSameFileAndScreen) {
  power_on();
  const view_params v;
  ASSERT_EQ(create(v), 0);
  const std::string whole = pid();
  const screen_image shown = screen();
  const long polls = long(machine_stats.queries);
  ASSERT_GT(polls, 1000);
  // Many places of the run, among them the first and the last poll and the
  // passes' ends; every third resumed run is stopped once more.
  for (long n : {1L, 2L, 3L, 5L, 6L, 7L, 11L, 50L, 97L, 250L, 499L, 1000L, polls / 3, polls / 2, polls - 7,
                 polls - 1, polls}) {
    const long m = n % 3 == 0 ? 1 + (n * 7919) % polls / 2 : 0;
    EXPECT_EQ(interrupted(v, n, m), whole) << "poll " << n << " then " << m;
    EXPECT_EQ(screen().pixels, shown.pixels) << "poll " << n;
    EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  }
}

TEST_F(tracer, InterruptedFileHoldsThePeakWordsAndTheLists) {
  power_on("{poll 3}x");
  ASSERT_EQ(create(view_params{}), 0);
  EXPECT_EQ(kbd_key, 'x');  // the key stays pending for the view menu
  const decoded d = decode();
  EXPECT_FALSE(d.complete);
  ASSERT_EQ(d.passes.size(), 1u);
  EXPECT_EQ(d.passes[0].size, 512);
}

TEST_F(tracer, ZoomedViewsWithMoreDigitsThanTheFileHoldsResumeExactly) {
  power_on();
  view_params v;
  v.x_min = -0.743643887f;
  v.x_max = -0.743633331f;
  v.y_min = 0.131823455f;
  v.contours = {60, 120, 400};
  ASSERT_EQ(create(v), 0);
  const std::string whole = pid();
  const long polls = long(machine_stats.queries);
  for (long n : {2L, polls / 4, polls / 2 + 1, polls - 2})
    EXPECT_EQ(interrupted(v, n, n % 2 ? 1 + polls / 3 : 0), whole) << "poll " << n;
}

}  // namespace
