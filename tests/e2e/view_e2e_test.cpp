// The view menu and the zoom box at the end of real images, run headless as
// a user would: the picture stays whole under the bar and the box, a zoom
// computes and records the box's view, End leads back to the main menu, and
// the key that stops a computation is the view menu's first command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit.h"
#include "view_testkit.h"

namespace {

const view_params classic{-2.0f, 0.5f, -1.25f};

struct session {
  std::string dir = make_temp_dir();
  run_result r;

  explicit session(const view_params& v, bool z100 = false) {
    write_file(dir + "/KORVITUS.CFG", view_cfg_text(v, z100));
  }
  ~session() { std::filesystem::remove_all(dir); }

  void run(const std::string& script, bool z100 = false) {
    std::map<std::string, std::string> env;
    if (z100) env["KORVITUS_MACHINE"] = "z100";
    r = run_korvitus(dir, script, env);
  }
  std::string shot(const std::string& name) const { return "{screen " + dir + "/" + name + ".png}"; }
  screen_image screen(const std::string& name) const {
    screen_image img;
    EXPECT_TRUE(load_png(dir + "/" + name + ".png", img)) << "no screen " << name;
    return img;
  }
  // The view lines of a picture data file: x_min, x_max, y_min.
  view_params view_of(const std::string& file) const {
    std::string text = read_file(dir + "/" + file);
    std::vector<std::string> lines;
    size_t at = 0;
    while (lines.size() < 14) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    if (lines.size() < 14) {
      ADD_FAILURE() << file << " has no parameter block";
      return {};
    }
    return {std::strtof(lines[11].c_str(), nullptr), std::strtof(lines[12].c_str(), nullptr),
            std::strtof(lines[13].c_str(), nullptr)};
  }
};

// The first image: the title key, Create, the offered name, End of the form.
const std::string first_image = " C\\rE";
const std::string main_menu_title = "KORVITUS Main Menu.";

// The geometry of an image on the screen, as the image set-up derives it
// from the view, in 4-byte floats.
struct geometry {
  float x_min, y_max, step_x, step_y;
};

geometry geometry_of(const view_params& v, int w, int h, double aspect) {
  geometry g;
  g.x_min = v.x_min;
  g.y_max = static_cast<float>(static_cast<double>(v.x_max - v.x_min) * h / (w * aspect) + v.y_min);
  g.step_x = static_cast<float>(static_cast<double>(v.x_max - v.x_min) / (w - 1));
  g.step_y = static_cast<float>(static_cast<double>(g.y_max - v.y_min) / (h - 1));
  return g;
}

float column_x(const geometry& g, int x) { return static_cast<float>(x * static_cast<double>(g.step_x) + g.x_min); }
float row_y(const geometry& g, int y) { return static_cast<float>(g.y_max - y * static_cast<double>(g.step_y)); }

// The file holds six decimals.
constexpr float file_rounding = 1.5e-6f;

TEST(ViewE2E, WholeScreenBoxReproducesTheView) {
  session s(classic);
  s.run(first_image + "ZOOE" + "WHOLE\\rE" + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  view_params v = s.view_of("WHOLE.PID");
  EXPECT_NEAR(v.x_min, classic.x_min, file_rounding);
  EXPECT_NEAR(v.x_max, classic.x_max, file_rounding);
  EXPECT_NEAR(v.y_min, classic.y_min, file_rounding);
  EXPECT_TRUE(file_exists(s.dir + "/DEFAULT.PID"));
  EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));
}

// On 225 rows the whole-screen box leaves the last row out: the new bottom
// is the row above the old one.
TEST(ViewE2E, WholeScreenBoxOnTheZ100LeavesTheLastRowOut) {
  session s(classic, true);
  s.run(first_image + "ZOOOE" + "WHOLE\\rE" + "E" + "E", true);
  if (s.r.code == 2) GTEST_SKIP() << "no Z-100 machine: " << s.r.err;
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  geometry g = geometry_of(classic, 640, 225, static_cast<double>(0.4843f));
  view_params v = s.view_of("WHOLE.PID");
  EXPECT_NEAR(v.x_min, classic.x_min, file_rounding);
  EXPECT_NEAR(v.x_max, classic.x_max, file_rounding);
  EXPECT_NEAR(v.y_min, row_y(g, 223), file_rounding);
  EXPECT_NEAR(v.y_min - classic.y_min, g.step_y, 2 * file_rounding);
}

// The start box, the middle fifth: columns 128 to 191, rows 80 to 119. The
// new image is computed, shown, and recorded so that loading it redraws it.
TEST(ViewE2E, ZoomedBoxComputesAndRecordsTheNewView) {
  session s(classic);
  s.run(first_image + s.shot("first") + "ZE" + "IN\\rE" + s.shot("zoomed") + "E" + "L" + "IN\\r" + s.shot("replayed") +
        "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  geometry g = geometry_of(classic, 320, 200, 0.8333);
  view_params v = s.view_of("IN.PID");
  EXPECT_NEAR(v.x_min, column_x(g, 128), file_rounding);
  EXPECT_NEAR(v.x_max, column_x(g, 191), file_rounding);
  EXPECT_NEAR(v.y_min, row_y(g, 119), file_rounding);
  screen_image first = s.screen("first"), zoomed = s.screen("zoomed"), replayed = s.screen("replayed");
  EXPECT_NE(picture_differences(zoomed, first, nullptr), "");
  EXPECT_EQ(picture_differences(replayed, zoomed, nullptr), "");
  EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));
}

// Three zooms in a row, each from the view menu of the image before: End
// in the newest view menu ends them all, and E in the main menu the program.
TEST(ViewE2E, EndInTheInnermostViewMenuReturnsToTheMainMenu) {
  session s(classic);
  s.run(first_image + "ZE\\rE" + "ZRE\\rE" + "ZOE\\rE" + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  EXPECT_EQ(occurrences(s.r.transcript, main_menu_title), 2u);
  EXPECT_EQ(occurrences(s.r.transcript, "  V-View  Z-Zoom  E-End"), 4u);
  EXPECT_EQ(stat_value(s.r.stats, "bells"), 4);
}

// V, an unassigned key, the zoom commands and an unassigned key among
// them: the computed picture is pixel for pixel the same outside what the
// bar or the box covers.
TEST(ViewE2E, BarAndBoxLeaveTheComputedPictureWhole) {
  session s(classic);
  s.run(first_image + s.shot("computed") + "V" + s.shot("v") + "X" + s.shot("x") + "V" + s.shot("v2") + "Z" +
        s.shot("z") + "L" + s.shot("l") + "Q" + s.shot("q") + "R" + s.shot("r") + "E" + "\\rE" + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  screen_image computed = s.screen("computed");
  const box_rect start{128, 80, 191, 119}, left{47, 80, 110, 119}, back{88, 80, 151, 119};
  EXPECT_EQ(picture_differences(s.screen("v"), computed, nullptr), "");
  EXPECT_EQ(picture_differences(s.screen("x"), computed, nullptr, true), "");
  EXPECT_EQ(bar_differences(s.screen("x")), "");
  EXPECT_EQ(picture_differences(s.screen("v2"), computed, nullptr), "");
  EXPECT_EQ(picture_differences(s.screen("z"), computed, &start), "");
  EXPECT_EQ(picture_differences(s.screen("l"), computed, &left), "");
  EXPECT_EQ(picture_differences(s.screen("q"), computed, nullptr, true), "");
  EXPECT_EQ(bar_differences(s.screen("q")), "");
  EXPECT_EQ(picture_differences(s.screen("r"), computed, &back), "");
}

// A key pressed during the computation stops it and is the view menu's
// first command after a single beep. The poll count is the same in every
// run, so each run stops at the same step with the same picture.
TEST(ViewE2E, KeyThatStopsTheComputationIsTheFirstCommand) {
  const std::string stop = "{poll 2000}";
  session full(classic);
  full.run(first_image + full.shot("full") + "EE");
  ASSERT_EQ(full.r.code, 0) << full.r.err;

  session v(classic);
  v.run(first_image + stop + "V" + v.shot("stopped") + "EE");
  ASSERT_EQ(v.r.code, 0) << v.r.err;
  EXPECT_EQ(stat_value(v.r.stats, "bells"), 1);
  screen_image stopped = v.screen("stopped");
  EXPECT_NE(picture_differences(stopped, full.screen("full"), nullptr), "") << "the key did not stop the computation";
  EXPECT_LT(read_file(v.dir + "/DEFAULT.PID").size(), read_file(full.dir + "/DEFAULT.PID").size());

  session z(classic);
  z.run(first_image + stop + "Z" + z.shot("box") + "E" + "\\rE" + "E" + "E");
  ASSERT_EQ(z.r.code, 0) << z.r.err;
  const box_rect start{128, 80, 191, 119};
  EXPECT_EQ(picture_differences(z.screen("box"), stopped, &start), "");
  EXPECT_EQ(stat_value(z.r.stats, "bells"), 2);  // and the new image's

  session e(classic);
  e.run(first_image + stop + "E" + "E");
  ASSERT_EQ(e.r.code, 0) << e.r.err;
  EXPECT_EQ(stat_value(e.r.stats, "bells"), 1);
  EXPECT_EQ(occurrences(e.r.transcript, main_menu_title), 2u);

  session q(classic);
  q.run(first_image + stop + "Q" + q.shot("bar") + "EE");
  ASSERT_EQ(q.r.code, 0) << q.r.err;
  EXPECT_EQ(stat_value(q.r.stats, "bells"), 2);
  EXPECT_EQ(picture_differences(q.screen("bar"), stopped, nullptr, true), "");
  EXPECT_EQ(bar_differences(q.screen("bar")), "");
}

// A key pressed while a complete picture is replayed from its file stops
// the replay, which leaves the file as it was, and is the first command of
// the view menu over the part drawn so far.
TEST(ViewE2E, KeyThatStopsAReplayIsTheFirstCommand) {
  session s(classic);
  s.run(first_image + s.shot("full") + "EE");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  const std::string recorded = read_file(s.dir + "/DEFAULT.PID");
  const std::string replay = " L\\r{poll 300}";

  s.run(replay + "V" + s.shot("stopped") + "EE");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  EXPECT_EQ(stat_value(s.r.stats, "bells"), 1);
  screen_image stopped = s.screen("stopped");
  EXPECT_NE(picture_differences(stopped, s.screen("full"), nullptr), "") << "the key did not stop the replay";
  EXPECT_EQ(read_file(s.dir + "/DEFAULT.PID"), recorded);
  EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));

  s.run(replay + "Z" + s.shot("box") + "E" + "ZOOM\\rE" + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  const box_rect start{128, 80, 191, 119};
  EXPECT_EQ(picture_differences(s.screen("box"), stopped, &start), "");
  EXPECT_EQ(read_file(s.dir + "/DEFAULT.PID"), recorded);
  EXPECT_TRUE(file_exists(s.dir + "/ZOOM.PID"));
}

// Zooming with the smallest box again and again: from the view of the
// shipped configuration the fourth zoom asks for a view narrower than the
// six decimals a picture file keeps. It is refused on the bar with an alert, the box comes back where
// it was, nothing is written, and a bigger box then zooms as usual. Every
// file made on the way is sound and records a view that can be read back.
TEST(ViewE2E, ZoomDeeperThanAFileHoldsIsRefused) {
  session s(view_params{-2.375f, 0.875f, -1.21875f});
  const std::string dive = "ZIE";
  const std::string refused_bar = "box too small: file keeps 6 decimals\a\r\nTYPE ANY KEY TO CONTINUE:";
  s.run(first_image + dive + "B\\rE" + dive + "C\\rE" + dive + "D\\rE" + s.shot("d") + "ZI" + s.shot("box") + "E" +
        s.shot("refused") + "k" + s.shot("back") + "Ek" + "OOE" + "W\\rE" + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  EXPECT_EQ(occurrences(s.r.transcript, refused_bar), 2u) << s.r.transcript;
  const screen_image d = s.screen("d"), box = s.screen("box"), back = s.screen("back");
  const box_rect smallest{157, 98, 162, 101};
  EXPECT_EQ(picture_differences(box, d, &smallest), "");
  EXPECT_EQ(picture_differences(s.screen("refused"), d, nullptr, true), "");
  EXPECT_EQ(picture_differences(back, box, nullptr), "");
  // The files of the dive, and the zoom with the bigger box, inside D's view.
  const view_params deepest = s.view_of("D.PID"), bigger = s.view_of("W.PID");
  EXPECT_LT(deepest.x_max - deepest.x_min, 2e-5f);
  EXPECT_GT(bigger.x_min, deepest.x_min);
  EXPECT_LT(bigger.x_max, deepest.x_max);
  std::vector<std::string> pictures;
  for (const auto& e : std::filesystem::directory_iterator(s.dir))
    if (e.path().extension() == ".PID") pictures.push_back(e.path().filename().string());
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (std::vector<std::string>{"B.PID", "C.PID", "D.PID", "DEFAULT.PID", "W.PID"}));
  for (const std::string& p : pictures) {
    SCOPED_TRACE(p);
    const view_params v = s.view_of(p);
    EXPECT_GT(v.x_max, v.x_min);
    const run_result check = run_program(build_program("korvitus-pid"), {"check", p}, s.dir);
    EXPECT_EQ(check.code, 0) << check.out << check.err;
  }
  EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));
}

}  // namespace
