// The zoom box and the view menu on a powered-on machine: the box arithmetic
// of the commands, the box and the bar as they show on the screen, and the
// picture left whole under both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "shell/shell.h"
#include "testkit.h"
#include "view/frame.h"
#include "view/menu_bar.h"
#include "view/view_menu.h"
#include "view/zoom_box.h"
#include "view_testkit.h"

namespace {

box_rect box_now() { return {box_left, box_top, box_right, box_bottom}; }

class ZoomBoxTest : public ::testing::Test {
 protected:
  // Binds the driver of the given machine; false when this build has none.
  bool power_on(const std::string& script, machine_kind kind = MACHINE_PC) {
    scr_unbind();
    headless_begin(script);
    try {
      machine_power_on(kind, nullptr);
    } catch (const host_error&) {
      return false;
    }
    scr_setup();
    free_buffers();
    bar_buf_alloc();
    frame_buf_alloc();
    kbd_key = 0;
    menu_sep = "-";
    return true;
  }

  // A picture in which every pixel differs from its neighbours often, so a
  // pixel drawn over or put back in the wrong place shows.
  void paint_picture() {
    int16_t colors = scr_colors();
    for (int16_t y = 0; y < scr_height(); ++y)
      for (int16_t x = 0; x < scr_width(); ++x)
        scr_put_pixel(x, y, static_cast<int16_t>((x * 7 + y * 13 + (x * y) / 5) % colors));
    screen_capture(picture);
  }

  // One zoom command as the command loop's match pass takes it.
  void press(char key) {
    kbd_key = static_cast<uint8_t>(key);
    menu_showing = 0;
    menu_matching = 1;
    menu_hit = 0;
    zoom_items();
  }

  std::string shot(const std::string& name) { return dir + "/" + name + ".png"; }

  screen_image load(const std::string& name) {
    screen_image img;
    EXPECT_TRUE(load_png(shot(name), img)) << "no screen " << name;
    return img;
  }

  // Pixels of `img` that are not the picture, the box drawn over it (when
  // given) and the bar (rows 0 to 19 when `bar`).
  std::string differences(const screen_image& img, const box_rect* box, bool bar = false) {
    return picture_differences(img, picture, box, bar);
  }

  // Runs `f` until the key script is exhausted (the machine halts with 3).
  template <class F>
  void run_until_exhausted(F f) {
    try {
      f();
      ADD_FAILURE() << "returned before the script was used up";
    } catch (const machine_halt& h) {
      EXPECT_EQ(h.code, 3);
    }
  }

  // The program allocates its save buffers once; each power-on here sizes
  // them afresh for its display.
  static void free_buffers() {
    std::free(bar_buf);
    std::free(frame_buf);
    bar_buf = frame_buf = nullptr;
  }

  void TearDown() override {
    free_buffers();
    scr_unbind();
    std::filesystem::remove_all(dir);
  }

  std::string dir = make_temp_dir();
  screen_image picture;
};

// ---- box arithmetic ----

struct box_case {
  const char* keys;
  int cx, cy, hw, hh, step, repeat;
};

TEST_F(ZoomBoxTest, CommandsMoveAndSizeTheBoxByTheStepRule) {
  const box_case cases[] = {
      {"", 160, 100, 32, 20, 161, -1},
      // Each change of command halves the step, the second press keeps it,
      // further presses double it; the right edge holds the box.
      {"L", 79, 100, 32, 20, 81, 0},
      {"LR", 120, 100, 32, 20, 41, 0},
      {"LRR", 161, 100, 32, 20, 41, 1},
      {"LRRR", 243, 100, 32, 20, 82, 1},
      {"LRRRR", 288, 100, 32, 20, 164, 0},
      {"U", 160, 20, 32, 20, 81, 0},   // held at the top: 100 - 81 < 20
      {"D", 160, 180, 32, 20, 81, 0},  // held at the bottom
      {"DU", 160, 139, 32, 20, 41, 0},
      // A command held at a limit starts its count again: no doubling.
      {"UUU", 160, 20, 32, 20, 81, 0},
      {"DDD", 160, 180, 32, 20, 81, 0},
      {"LLLL", 32, 100, 32, 20, 81, 0},
      {"RRRR", 288, 100, 32, 20, 81, 0},
      // Out, out: the second is wider than half the screen.
      {"O", 160, 100, 113, 70, 81, 0},
      {"OO", 160, 100, 160, 100, 81, 0},
      {"OOO", 160, 100, 160, 100, 81, 0},
      // In below the smallest box, twice: the step is never doubled.
      {"I", 160, 100, 3, 2, 81, 0},
      {"II", 160, 100, 3, 2, 81, 0},
      {"III", 160, 100, 3, 2, 81, 0},
      // A smallest box at the edge, then out again.
      {"ILLL", 3, 100, 3, 2, 82, 0},
      {"IO", 160, 100, 44, 27, 41, 0},
      // End changes neither the box nor the step.
      {"LE", 79, 100, 32, 20, 81, 0},
  };
  ASSERT_TRUE(power_on(""));
  for (const box_case& c : cases) {
    SCOPED_TRACE(std::string("keys \"") + c.keys + "\"");
    box_repeat = 7;  // whatever an earlier zoom left there
    box_start();
    for (const char* k = c.keys; *k; ++k) press(*k);
    EXPECT_EQ(box_cx, c.cx);
    EXPECT_EQ(box_cy, c.cy);
    EXPECT_EQ(box_hw, c.hw);
    EXPECT_EQ(box_hh, c.hh);
    EXPECT_EQ(box_step, c.step);
    if (c.repeat >= 0) {
      EXPECT_EQ(box_repeat, c.repeat);
    }
    EXPECT_EQ(box_left, box_cx - box_hw);
    EXPECT_EQ(box_right, box_cx + box_hw - 1);
    EXPECT_EQ(box_top, box_cy - box_hh);
    EXPECT_EQ(box_bottom, box_cy + box_hh - 1);
  }
}

TEST_F(ZoomBoxTest, StartBoxIsTheMiddleFifth) {
  ASSERT_TRUE(power_on(""));
  box_start();
  EXPECT_EQ(box_now(), (box_rect{128, 80, 191, 119}));
  EXPECT_EQ(box_step, 161);
  EXPECT_EQ(box_last, 0);
}

// A key held down, or any run of commands: the step never reaches past the
// screen's width (a run of one command only doubles while the box moves
// freely, and each doubled step is the distance moved so far), so the box
// is always whole and on the screen.
TEST_F(ZoomBoxTest, StepStaysWithinTheScreenWidth) {
  ASSERT_TRUE(power_on(""));
  const char keys[] = "UDLRIO";
  for (char held : std::string(keys)) {
    SCOPED_TRACE(std::string("held ") + held);
    box_start();
    for (int i = 0; i < 40; ++i) {
      press(held);
      ASSERT_LE(box_step, 320);
    }
  }
  unsigned seed = 12345;
  box_start();
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Runs of one key as long as 15 presses, then another key.
    char key = keys[(seed >> 16) % 6];
    int run = static_cast<int>((seed >> 8) % 15) + 1;
    for (int j = 0; j < run; ++j) {
      press(key);
      ASSERT_GT(box_step, 0);
      ASSERT_LE(box_step, 320);
      ASSERT_GE(box_left, 0);
      ASSERT_LE(box_right, 319);
      ASSERT_GE(box_top, 0);
      ASSERT_LE(box_bottom, 199);
      ASSERT_GE(box_right - box_left + 1, 6);
      ASSERT_GE(box_bottom - box_top + 1, 4);
    }
  }
  // Whatever step is there, a further doubling stops at the width.
  box_start();
  box_last = 'R';
  box_repeat = 1;
  box_step = 30000;
  press('R');
  EXPECT_EQ(box_step, 320);
  EXPECT_EQ(box_now(), (box_rect{256, 80, 319, 119}));
}

// ---- the box on the screen ----

struct shown_box {
  char key;  // the command given before the screen is taken (0: none)
  box_rect box;
};

TEST_F(ZoomBoxTest, BoxShowsExactlyWhereItIsAndLeavesThePictureWhole) {
  const std::vector<std::vector<shown_box>> sequences = {
      {{0, {128, 80, 191, 119}},
       {'L', {47, 80, 110, 119}},
       {'R', {88, 80, 151, 119}},
       {'R', {129, 80, 192, 119}},
       {'R', {211, 80, 274, 119}},
       {'R', {256, 80, 319, 119}}},
      {{0, {128, 80, 191, 119}}, {'O', {47, 30, 272, 169}}, {'O', {0, 0, 319, 199}}},
      {{0, {128, 80, 191, 119}}, {'I', {157, 98, 162, 101}}, {'I', {157, 98, 162, 101}}},
      {{0, {128, 80, 191, 119}}, {'U', {128, 0, 191, 39}}, {'D', {128, 41, 191, 80}}},
  };
  for (const auto& seq : sequences) {
    std::string script;
    for (size_t i = 0; i < seq.size(); ++i) {
      if (seq[i].key) script += seq[i].key;
      script += "{screen " + shot("s" + std::to_string(i)) + "}";
    }
    script += "E";
    ASSERT_TRUE(power_on(script));
    paint_picture();
    bar_save();
    box_start();
    box_commands();
    for (size_t i = 0; i < seq.size(); ++i) {
      SCOPED_TRACE("screen " + std::to_string(i) + " after '" + std::string(1, seq[i].key ? seq[i].key : '-') + "'");
      EXPECT_EQ(differences(load("s" + std::to_string(i)), &seq[i].box), "");
    }
    screen_image after;
    screen_capture(after);
    EXPECT_EQ(differences(after, nullptr), "") << "after End";
    EXPECT_EQ(box_now(), seq.back().box);
  }
}

TEST_F(ZoomBoxTest, FramesOfTheSmallestAndWholeScreenBoxFitTheBuffer) {
  ASSERT_TRUE(power_on(""));
  uint16_t whole = frame_size(0, 0, 319, 199);
  EXPECT_GE(2 * whole, frame_size(0, 0, 319, 199) + frame_size(1, 1, 318, 198));
  // Each edge stops short where the next begins: the four edges of a frame
  // hold its perimeter exactly once, as the drawing shows.
  paint_picture();
  uint8_t* end = frame_draw(frame_buf, 10, 20, 15, 23, 3);
  EXPECT_EQ(end - frame_buf, frame_size(10, 20, 15, 23));
  int lit = 0;
  for (int16_t y = 18; y < 26; ++y)
    for (int16_t x = 8; x < 18; ++x) {
      bool edge = (x == 10 || x == 15 || y == 20 || y == 23) && x >= 10 && x <= 15 && y >= 20 && y <= 23;
      if (edge) {
        EXPECT_EQ(scr_get_pixel(x, y), 3) << x << "," << y;
        ++lit;
      }
    }
  EXPECT_EQ(lit, 16);
  EXPECT_EQ(frame_restore(frame_buf, 10, 20, 15, 23), end);
  screen_image after;
  screen_capture(after);
  EXPECT_EQ(differences(after, nullptr), "");
}

// An unassigned key shows the commands on the bar and echoes the next key
// there; the bar goes, and that key is taken as a command.
TEST_F(ZoomBoxTest, UnassignedKeyShowsTheCommandsOnTheBar) {
  ASSERT_TRUE(power_on("X{screen " + shot("bar") + "}Q{screen " + shot("bar2") + "}L{screen " + shot("moved") + "}E"));
  paint_picture();
  bar_save();
  box_start();
  long bells = static_cast<long>(machine_stats.bells);
  headless_transcript_clear();
  box_commands();
  EXPECT_EQ(static_cast<long>(machine_stats.bells) - bells, 2);
  const std::string& t = headless_transcript();
  // Forty columns: the commands take two lines, the second from Out on.
  std::string line1 = "  U-Up  D-Down  L-Left  R-Right  I-In";
  std::string line2 = "  O-Out  E-End";
  size_t first = t.find(line1);
  ASSERT_NE(first, std::string::npos) << t;
  EXPECT_NE(t.find(line2, first), std::string::npos) << t;
  EXPECT_NE(t.find(line1, first + 1), std::string::npos) << "shown again";
  EXPECT_EQ(t.back(), 'L') << "the key echoed on the bar";

  for (const char* name : {"bar", "bar2"}) {
    SCOPED_TRACE(name);
    screen_image img = load(name);
    EXPECT_EQ(differences(img, nullptr, true), "") << "no box with the bar";
    EXPECT_EQ(bar_differences(img), "");
  }
  box_rect moved{47, 80, 110, 119};
  EXPECT_EQ(differences(load("moved"), &moved), "") << "bar taken away";
}

// ---- the view menu ----

TEST_F(ZoomBoxTest, ViewMenuKeepsThePictureUnderTheBar) {
  // V shows the whole picture; an unassigned key brings the bar back; V
  // again; Zoom removes the bar and shows the box.
  ASSERT_TRUE(power_on("{screen " + shot("wait") + "}V{screen " + shot("v") + "}X{screen " + shot("x") + "}V{screen " +
                       shot("v2") + "}Z{screen " + shot("z") + "}"));
  paint_picture();
  headless_transcript_clear();
  run_until_exhausted([] { view_menu(); });
  EXPECT_EQ(differences(load("wait"), nullptr), "") << "beep wait, no bar yet";
  EXPECT_EQ(differences(load("v"), nullptr), "");
  EXPECT_EQ(differences(load("x"), nullptr, true), "");
  EXPECT_EQ(bar_differences(load("x")), "");
  EXPECT_EQ(differences(load("v2"), nullptr), "");
  box_rect start{128, 80, 191, 119};
  EXPECT_EQ(differences(load("z"), &start), "");
  const std::string& t = headless_transcript();
  std::string bar = "  V-View  Z-Zoom  E-End";
  size_t first = t.find(bar);
  ASSERT_NE(first, std::string::npos) << t;
  EXPECT_NE(t.find(bar, first + 1), std::string::npos) << "drawn again after X";
  EXPECT_EQ(view_depth, 0);
}

// The key that stopped a computation is still pending when the view menu
// begins: one beep, and it is the first command.
TEST_F(ZoomBoxTest, PendingKeyIsTheFirstCommandAfterOneBeep) {
  struct pending_case {
    char key;
    long bells;     // the beep wait's one, and a rejection's
    bool bar, box;  // what the screen shows while the next key is awaited
  };
  const pending_case cases[] = {
      {'v', 1, false, false},
      {'Z', 1, false, true},
      {'q', 2, true, false},
      {'7', 2, true, false},
  };
  for (const pending_case& c : cases) {
    SCOPED_TRACE(std::string("key ") + c.key);
    ASSERT_TRUE(power_on("{screen " + shot("next") + "}"));
    paint_picture();
    kbd_key = static_cast<uint8_t>(c.key);
    run_until_exhausted([] { view_menu(); });
    EXPECT_EQ(static_cast<long>(machine_stats.bells), c.bells);
    box_rect start{128, 80, 191, 119};
    EXPECT_EQ(differences(load("next"), c.box ? &start : nullptr, c.bar), "");
    if (c.bar) {
      EXPECT_EQ(bar_differences(load("next")), "");
    }
  }
  // End: back to the caller at once, the caller's menu left open.
  ASSERT_TRUE(power_on(""));
  paint_picture();
  kbd_key = 'e';
  menu_open = 0;
  view_menu();
  EXPECT_EQ(machine_stats.bells, 1u);
  EXPECT_EQ(menu_open, 1);
  EXPECT_EQ(kbd_key, 0);
  EXPECT_EQ(view_depth, 0);
}

// ---- the Z-100's screen ----

TEST_F(ZoomBoxTest, BoxOnTheZ100Screen) {
  if (!power_on("", MACHINE_Z100) || scr_width() != 640) GTEST_SKIP() << "no Z-100 display in this build";
  box_start();
  EXPECT_EQ(box_now(), (box_rect{256, 90, 383, 133}));
  EXPECT_EQ(box_step, 321);
  press('O');
  press('O');
  press('O');
  // Odd height: the whole-screen box leaves the last row out.
  EXPECT_EQ(box_now(), (box_rect{0, 0, 639, 223}));
  box_start();
  press('I');
  EXPECT_EQ(box_hw, 5);
  EXPECT_EQ(box_hh, 2);
  EXPECT_EQ(box_right - box_left + 1, 10);

  // The frames in colours 7 and 0 over an eight-colour picture, which
  // comes back whole, and the bar with its line in colour 7.
  paint_picture();
  bar_save();
  for (char key : {'O', 'O', 'L'}) {
    press(key);
    box_draw();
    screen_image img;
    screen_capture(img);
    box_rect box = box_now();
    EXPECT_EQ(differences(img, &box), "") << "after " << key;
    box_erase();
  }
  bar_clear();
  screen_image img;
  screen_capture(img);
  EXPECT_EQ(bar_differences(img), "");
  bar_restore();
  screen_capture(img);
  EXPECT_EQ(differences(img, nullptr), "");
}

}  // namespace
