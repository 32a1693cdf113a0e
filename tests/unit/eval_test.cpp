// Point evaluation: the escape-time count with its float rules, the
// contour table, the point cache, the view geometry and the image set-up.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "engine/eval.h"
#include "engine_fixture.h"
#include "machine/crt.h"
#include "machine/machine.h"

namespace {

struct evaluation : engine_machine {
  void SetUp() override {
    engine_machine::SetUp();
    power_on();
  }
  static int16_t count_of(float cx, float cy, int16_t limit) {
    eval.cur_cx = cx;
    eval.cur_cy = cy;
    max_iter = limit;
    image_colors = 2;
    contour[0] = limit;
    iterate();
    return eval.iter_count;
  }
};

TEST_F(evaluation, EscapeTimeCounts) {
  struct row {
    float cx, cy;
    int16_t limit, count;
  } rows[] = {
      {3.0f, 0.0f, 100, 1},    // |c|^2 >= 4 stops after the first step
      {0.0f, 0.0f, 100, 100},  // inside the set: the limit
      {0.0f, 0.0f, 1, 1},      // a limit of 1 or less gives 1 for every point
      {3.0f, 0.0f, 1, 1},
      {0.0f, 0.0f, 0, 1},
      {0.0f, 0.0f, -5, 1},
      {-2.0f, 0.0f, 50, 1},     // |z1|^2 = 4 already counts as escaped
      {1.0f, 0.0f, 100, 2},     // z: 1, 2
      {-1.0f, 0.0f, 100, 100},  // z: -1, 0, -1, ...
      // Boundary points whose count is that of float stores with double
      // arithmetic between them; all-double gives 416, 216, 137, 101 and
      // all-float 347, 215, 94, 101.
      {-0.2952233552932739f, 0.6465433835983276f, 30000, 477},
      {0.31366389989852905f, 0.4987129271030426f, 30000, 221},
      {-0.02385314553976059f, 0.7174226641654968f, 30000, 97},
      {-0.7303445935249329f, 0.2543967366218567f, 30000, 102},
  };
  for (const row& r : rows)
    EXPECT_EQ(count_of(r.cx, r.cy, r.limit), r.count) << r.cx << " " << r.cy << " limit " << r.limit;
}

TEST_F(evaluation, IterateReportsItsIterationsForPacing) {
  machine_stats.iterations = 0;
  count_of(0.0f, 0.0f, 250);
  count_of(3.0f, 0.0f, 250);
  EXPECT_EQ(machine_stats.iterations, 251u);
}

TEST_F(evaluation, ContourTable) {
  image_colors = 4;
  contour[0] = 10;
  contour[1] = 20;
  contour[2] = 40;
  struct row {
    int16_t count, level;
  } rows[] = {{0, 0}, {1, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 3}};
  for (const row& r : rows) {
    eval.iter_count = r.count;
    level_of_count();
    EXPECT_EQ(eval.cur_level, r.level) << "count " << r.count;
  }
  // A table that is not ascending: the first level from the top whose lower
  // threshold is at most the count.
  contour[1] = 5;
  eval.iter_count = 7;
  level_of_count();
  EXPECT_EQ(eval.cur_level, 2);
}

TEST_F(evaluation, ContourLevelsOfAnyTable) {
  // The level is the highest one whose lower contour the count reaches,
  // among the levels below image_colors - 1 (at most 15): against that
  // rule written out, for tables in and out of order, negative contours,
  // colour counts out of range and counts at both ends of the range.
  std::mt19937 rng(1985);
  const int16_t colors[] = {-3, 0, 1, 2, 3, 4, 8, 11, 15, 16, 17, 40};
  const int16_t counts[] = {-32768, -1, 0, 1, 2, 99, 100, 101, 9999, 32766, 32767};
  for (int table = 0; table < 200; ++table) {
    for (int16_t& c : contour)
      c = table % 4 == 0 ? static_cast<int16_t>(rng())
                         : static_cast<int16_t>(std::uniform_int_distribution<int>(-5, 120)(rng));
    if (table % 4 == 1) std::sort(contour, contour + 16);
    image_colors = colors[table % 12];
    const int16_t top = std::clamp<int16_t>(static_cast<int16_t>(image_colors - 1), 0, 15);
    std::vector<int16_t> probe(std::begin(counts), std::end(counts));
    for (const int16_t c : contour)
      probe.insert(probe.end(), {static_cast<int16_t>(c - 1), c, static_cast<int16_t>(c + 1)});
    for (const int16_t count : probe) {
      int16_t expected = 0;
      for (int16_t i = 0; i < top; ++i)
        if (contour[i] <= count) expected = static_cast<int16_t>(i + 1);
      ASSERT_EQ(level_of(count), expected) << "table " << table << " colors " << image_colors << " count " << count;
    }
  }
}

TEST_F(evaluation, CacheIsDirectMappedAndClearedByItsLevelWord) {
  view_params v;
  set_params(v);
  y_max = 1.125f;
  step_x = 3.0f / 319;
  step_y = 2.25f / 199;
  image_colors = 4;
  cache_clear();
  auto level_at = [](int16_t x, int16_t y) {
    const uint64_t before = machine_stats.iterations;
    eval.cur_px = x;
    eval.cur_py = y;
    pixel_level();
    return machine_stats.iterations != before;  // true when it iterated
  };
  eval.cur_px = 0;
  eval.cur_py = 121;
  cache_lookup();
  EXPECT_EQ(eval.cache_slot, 0);
  eval.cur_px = 11;
  eval.cur_py = 0;
  cache_lookup();
  EXPECT_EQ(eval.cache_slot, 0);

  EXPECT_TRUE(level_at(0, 121));
  EXPECT_FALSE(level_at(0, 121));  // answered by the cache
  EXPECT_TRUE(level_at(11, 0));    // same slot: replaces (0, 121)
  EXPECT_TRUE(level_at(0, 121));   // iterated again
  EXPECT_FALSE(level_at(0, 121));
  cache_clear();
  EXPECT_EQ(eval.cache_x[0], 0);  // the coordinates stay in the slot
  EXPECT_EQ(eval.cache_y[0], 121);
  EXPECT_TRUE(level_at(0, 121));  // but the empty level word makes it a miss

  // Any 11 x 11 window fills all 121 slots, one pixel each.
  bool used[121] = {};
  for (int16_t x = 37; x < 48; ++x)
    for (int16_t y = 90; y < 101; ++y) {
      eval.cur_px = x;
      eval.cur_py = y;
      cache_lookup();
      EXPECT_FALSE(used[eval.cache_slot]);
      used[eval.cache_slot] = true;
    }
}

TEST_F(evaluation, SnapToBlock) {
  struct row {
    int16_t size, v, snapped;
  } rows[] = {{512, -1, -512}, {512, 0, 0},    {512, 511, 0}, {512, 700, 512},
              {16, 167, 160},  {16, -17, -32}, {1, 5, 5},     {1, -1, -1}};
  for (const row& r : rows) {
    set_block_size(r.size);
    EXPECT_EQ(snap_to_block(r.v), r.snapped) << r.size << " " << r.v;
  }
}

TEST_F(evaluation, SetUpWritesTheCopyAndDerivesTheGeometry) {
  view_params v;
  set_params(v);
  image_setup();
  pid_finish();
  save_mode = 0;
  EXPECT_EQ(block_size, 512);
  EXPECT_FLOAT_EQ(step_x, 3.0f / 319);
  EXPECT_FLOAT_EQ(step_y, (y_max - y_min) / 199);
  EXPECT_FLOAT_EQ(center_x, -0.75f);
  for (int16_t slot = 0; slot < 121; ++slot) EXPECT_EQ(eval.cache_level[slot], -1);
  const std::string copy = read_file(path("KORVITUS.$$$"));
  EXPECT_EQ(copy.substr(0, 32), "KORVITUS FILE FORMAT REV. 1 . \r\n");
  const std::string tail = "\r\nWARNING: 16-bit binary after ^Z ->\r\n\x1a";
  ASSERT_GT(copy.size(), tail.size() + 1);
  EXPECT_EQ(copy.substr(copy.size() - tail.size() - 1), tail + std::string(1, '\0'));
  // Header, 2n + 13 parameter lines, the warning line.
  int lines = 0;
  for (char c : copy) lines += c == '\n';
  EXPECT_EQ(lines, 1 + 2 * 4 + 13 + 1);
}

TEST_F(evaluation, MappingOfCornersAndOfPointsLeftOfTheView) {
  view_params v;
  set_params(v);
  image_setup();
  pid_discard_output();
  save_mode = 0;
  eval.cur_px = 0;
  eval.cur_py = 0;
  pixel_to_point();
  EXPECT_EQ(eval.cur_cx, x_min);
  EXPECT_EQ(eval.cur_cy, y_max);
  eval.cur_px = 319;
  eval.cur_py = 199;
  pixel_to_point();
  EXPECT_NEAR(eval.cur_cx, x_max, 1e-6);
  EXPECT_NEAR(eval.cur_cy, y_min, 1e-6);
  point_to_pixel();
  EXPECT_GE(eval.cur_px, 318);
  EXPECT_GE(eval.cur_py, 198);

  struct row {
    double steps_x, steps_y;
    int16_t px, py;
  } rows[] = {{-0.5, 0.0, 0, 0},   // truncation toward zero: half a step left is column 0
              {0.0, -0.5, 0, 0},   // and half a step above is row 0
              {-1.5, 0.0, -1, 0},  // beyond one step it is -1
              {10.5, 20.5, 10, 20},
              {10.0, 20.0, 10, 20}};
  for (const row& r : rows) {
    eval.cur_cx = static_cast<float>(x_min + r.steps_x * step_x);
    eval.cur_cy = static_cast<float>(y_max - r.steps_y * step_y);
    point_to_pixel();
    EXPECT_EQ(eval.cur_px, r.px) << r.steps_x;
    EXPECT_EQ(eval.cur_py, r.py) << r.steps_y;
  }
}

TEST_F(evaluation, TruncationKeepsTheLowWord) {
  EXPECT_EQ(crt_trunc16(-0.9), 0);
  EXPECT_EQ(crt_trunc16(-1.9), -1);
  EXPECT_EQ(crt_trunc16(70000.5), 70000 - 65536);
  EXPECT_EQ(crt_trunc16(1e12), 0);
  EXPECT_EQ(crt_trunc16(std::nan("")), 0);
}

}  // namespace
