// The peak search: the climb from the centre of the view, the dots it
// plots, and the pixel and level it yields.
#include "engine/peak.h"
#include "engine/eval.h"
#include "engine_fixture.h"
#include "machine/screen.h"

namespace {

struct peak : engine_machine {
  void start(const view_params& v) {
    power_on();
    set_params(v);
    image_setup();
    pid_discard_output();
    save_mode = 0;
    headless_transcript_clear();
  }
  // Dots in the highest colour below the text row of "searching for peak".
  static int dots() {
    screen_image img;
    screen_capture(img);
    int n = 0;
    for (size_t i = static_cast<size_t>(8) * img.width; i < img.pixels.size(); ++i) n += img.pixels[i] == 3;
    return n;
  }
};

TEST_F(peak, CentreInsideTheSetIsThePeakMovedOntoItsPixelCorner) {
  view_params v;
  v.x_min = -0.6f;  // centre -0.1 + 0.1i, inside the main cardioid
  v.x_max = 0.4f;
  v.y_min = 0.1f - 0.375f;
  start(v);
  eval.cur_cx = center_x;
  eval.cur_cy = center_y;
  point_to_pixel();
  const int16_t px = eval.cur_px, py = eval.cur_py;
  pixel_to_point();
  const float corner_x = eval.cur_cx, corner_y = eval.cur_cy;

  find_peak();
  EXPECT_EQ(transcript(), "searching for peak\r\n");
  EXPECT_EQ(eval.cur_cx, corner_x);
  EXPECT_EQ(eval.cur_cy, corner_y);
  EXPECT_EQ(eval.cur_px, px);
  EXPECT_EQ(eval.cur_py, py);
  EXPECT_EQ(eval.iter_count, max_iter);
  EXPECT_EQ(eval.cur_level, 3);
  // The bracket widened along the real axis from a quarter to half the
  // width, until both ends had left the set or the view; the doubled step
  // carried over to the imaginary axis, where both first probes fell outside
  // the view. Dots: the centre and the three probes inside the view, all on
  // the centre's row.
  screen_image img;
  screen_capture(img);
  int dots_on_row = 0;
  for (int y = 8; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.pixels[static_cast<size_t>(y) * img.width + x] == 3) {
        EXPECT_EQ(y, py) << x;
        ++dots_on_row;
      }
  EXPECT_EQ(dots_on_row, 4);
  EXPECT_EQ(search_step, 0.5f);
  EXPECT_EQ(best_count, static_cast<float>(max_iter));
  // One cycle that did not move: the next direction, its net move, is 0.
  EXPECT_EQ(line_ux, 0.0f);
  EXPECT_EQ(line_uy, 0.0f);
}

TEST_F(peak, ClimbEndsOnAHigherCountThanTheCentre) {
  view_params v;
  v.x_min = -2.25f;
  v.x_max = -1.25f;  // centre -1.75 - 0.2i: outside the set, near the antenna
  v.y_min = -0.2f - 0.375f;
  v.contours = {5, 20, 200};
  start(v);
  eval.cur_cx = center_x;
  eval.cur_cy = center_y;
  point_to_pixel();
  pixel_to_point();
  iterate();
  const int16_t centre_count = eval.iter_count;

  find_peak();
  EXPECT_GT(eval.iter_count, centre_count);
  EXPECT_EQ(static_cast<float>(eval.iter_count), best_count);
  EXPECT_GE(eval.cur_cx, x_min);
  EXPECT_LE(eval.cur_cx, x_max);
  EXPECT_GE(eval.cur_cy, y_min);
  EXPECT_LE(eval.cur_cy, y_max);
  // The level of the peak comes from the same table as every other count.
  const int16_t level = eval.cur_level;
  level_of_count();
  EXPECT_EQ(eval.cur_level, level);
  // Its pixel is the one the point maps to.
  const int16_t px = eval.cur_px, py = eval.cur_py;
  point_to_pixel();
  EXPECT_EQ(eval.cur_px, px);
  EXPECT_EQ(eval.cur_py, py);
  EXPECT_GT(dots(), 0);
}

TEST_F(peak, ProbesOutsideTheViewCountZeroAndDrawNothing) {
  start(view_params{});
  const int before = dots();
  eval.cur_cx = x_max + 1.0f;
  eval.cur_cy = 0.0f;
  probe_point();
  EXPECT_EQ(eval.iter_count, 0);
  eval.cur_cx = x_max;  // the edges count as inside
  eval.cur_cy = y_min;
  probe_point();
  EXPECT_GE(eval.iter_count, 1);
  EXPECT_EQ(dots(), before + 1);
}

}  // namespace

namespace {

// A view so narrow that a line search's narrowing ends on a step of 0: the
// next search's widening would double 0 for ever. The search ends instead,
// and the image is computed.
TEST_F(peak, ZeroStepAfterNarrowingEndsTheSearch) {
  view_params v;
  v.x_min = 0.376749992f;
  v.x_max = 0.376750469f;
  v.y_min = -0.621291339f;
  v.colors = {1, 2, 3};
  v.contours = {5, 8};
  power_on("", MACHINE_Z100);
  EXPECT_EQ(create(v), 0);
  EXPECT_EQ(block_size, 0);  // every pass ran
}

}  // namespace
