// The GIF writer on copies of the emulated screen, read back with giflib:
// each frame shows its copy and holds only the rectangle that changed; the
// delays come from the ticks; a copy that shows nothing new adds no frame;
// a wait longer than a frame's delay can say becomes frames that draw
// nothing; a new mode brings its own palette; the file does not depend on
// the number of workers; a failed write is told.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "display/display.h"
#include "frontend/gif_writer.h"
#include "frontend/session.h"
#include "gif_reader.h"
#include "testkit.h"

namespace {

struct shot {
  std::shared_ptr<const screen_copy> copy;
  uint64_t tick;
};

// The screen as it is now, at a tick.
shot take(uint64_t tick) {
  auto c = std::make_shared<screen_copy>();
  screen_copy_take(*c);
  return {c, tick};
}

struct gif_writer_test : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = make_temp_dir();
    headless_session(MACHINE_PC, "");  // the PC in graphics mode 4, its screen cleared
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The shots written into dir/name with the settings; the file read back.
  // With `last`, the last shot is given as the recording's last frame.
  gif_movie write(const std::string& name, const std::vector<shot>& shots, const gif_settings& s,
                  machine_kind kind = MACHINE_PC, bool last = false) const {
    const std::string path = dir + "/" + name;
    gif_recording gif;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    gif.open(fd, kind, s);
    for (const shot& sh : shots) gif.frame(*sh.copy, sh.tick, last && &sh == &shots.back());
    EXPECT_TRUE(gif.finish()) << gif.error();
    close(fd);
    return read_gif(path);
  }
};

std::vector<uint32_t> colours(const screen_copy& c, int width, int height) {
  screen_image img;
  screen_copy_picture(c, img);
  return scaled_colours(img, width, height);
}

TEST_F(gif_writer_test, EachFrameShowsItsCopyAndHoldsOnlyWhatChanged) {
  std::vector<shot> shots = {take(0)};
  scr_fill_rect(10, 20, 29, 29, 1);
  shots.push_back(take(3));
  scr_fill_rect(100, 150, 100, 150, 2);
  scr_fill_rect(300, 5, 310, 6, 3);
  shots.push_back(take(4));
  gif_settings s;
  s.scale = 1;
  s.hold_cs = 150;
  const gif_movie m = write("a.gif", shots, s);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.height, 200);
  ASSERT_EQ(m.shown.size(), 3u);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(m.shown[k], colours(*shots[k].copy, 320, 200)) << k;
  EXPECT_EQ(m.delays, (std::vector<int>{30, 10, 150}));
  // The whole screen first, then the rectangles around the changes.
  struct rect {
    int left, top, w, h;
    bool operator==(const rect&) const = default;
  };
  std::vector<rect> rects;
  for (size_t k = 0; k < 3; ++k) rects.push_back({m.left[k], m.top[k], m.w[k], m.h[k]});
  EXPECT_EQ(rects, (std::vector<rect>{{0, 0, 320, 200}, {10, 20, 20, 10}, {100, 5, 211, 146}}));
  EXPECT_FALSE(m.own_palette[1]);
}

// At the 4:3 shape the rectangle is every pixel of the recording that shows
// a changed pixel of the screen.
TEST_F(gif_writer_test, ScaledFramesCoverTheirChange) {
  std::vector<shot> shots = {take(0)};
  scr_fill_rect(1, 1, 1, 1, 3);
  shots.push_back(take(1));
  const gif_movie m = write("b.gif", shots, gif_settings{});
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 480);
  EXPECT_EQ(m.shown.back(), colours(*shots.back().copy, 640, 480));
  // Pixel 1 of 320 is shown by columns 2 and 3 of 640; row 1 of 200 by rows 3 and 4 of 480.
  EXPECT_EQ(m.left[1], 2);
  EXPECT_EQ(m.w[1], 2);
  EXPECT_EQ(m.top[1], 3);
  EXPECT_EQ(m.h[1], 2);
}

TEST_F(gif_writer_test, ACopyThatShowsNothingNewAddsNoFrame) {
  std::vector<shot> shots = {take(0)};
  scr_fill_rect(0, 0, 9, 9, 2);
  shots.push_back(take(2));
  scr_fill_rect(0, 0, 9, 9, 0);  // drawn over and back again:
  scr_fill_rect(0, 0, 9, 9, 2);  // the copy is the same as the last
  shots.push_back(take(7));
  scr_fill_rect(50, 50, 59, 59, 1);
  shots.push_back(take(9));
  const gif_movie m = write("c.gif", shots, gif_settings{});
  ASSERT_TRUE(m.ok);
  ASSERT_EQ(m.shown.size(), 3u);
  EXPECT_EQ(m.delays, (std::vector<int>{20, 70, 200}));
}

// The longest delay a frame can say is 655.35 s; a wait of 1,500 s is that,
// then frames of one transparent pixel for the rest.
TEST_F(gif_writer_test, AVeryLongWaitBecomesFramesThatDrawNothing) {
  std::vector<shot> shots = {take(0)};
  scr_fill_rect(0, 0, 9, 9, 1);
  shots.push_back(take(10));
  scr_fill_rect(20, 20, 29, 29, 2);
  shots.push_back(take(10 + 15000));
  const gif_movie m = write("d.gif", shots, gif_settings{});
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.delays, (std::vector<int>{100, 65535, 65535, 18930, 200}));
  EXPECT_EQ(m.draws, (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(m.shown[3], m.shown[1]);
  EXPECT_EQ(m.shown[4], colours(*shots[2].copy, 640, 480));
}

// The PC's title screen is text mode 3 (16 colours, 640 x 200); the picture
// is mode 4 (4 colours, 320 x 200), which then comes whole, with its own
// colour table.
TEST_F(gif_writer_test, AnotherModeComesWholeWithItsOwnPalette) {
  machine_power_on(MACHINE_PC, nullptr);  // text mode 3
  std::vector<shot> shots = {take(0)};
  scr_unbind();
  scr_setup();
  scr_fill_rect(0, 0, 159, 99, 1);
  shots.push_back(take(1));
  gif_settings s;
  s.scale = 2;
  const gif_movie m = write("e.gif", shots, s);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 400);
  ASSERT_EQ(m.shown.size(), 2u);
  EXPECT_FALSE(m.own_palette[0]);
  EXPECT_TRUE(m.own_palette[1]);
  EXPECT_EQ(m.w[1] * m.h[1], 640 * 400);
  EXPECT_EQ(m.shown[1], colours(*shots[1].copy, 640, 400));
}

TEST_F(gif_writer_test, TheFileDoesNotDependOnTheWorkers) {
  std::vector<shot> shots = {take(0)};
  for (int k = 1; k <= 150; ++k) {
    scr_fill_rect(static_cast<int16_t>(k * 2), static_cast<int16_t>(k), static_cast<int16_t>(k * 2 + k % 17),
                  static_cast<int16_t>(k + k % 11), static_cast<int16_t>(k % 4));
    shots.push_back(take(static_cast<uint64_t>(k * 3)));
  }
  gif_settings one, many;
  one.workers = 1;
  many.workers = 8;
  ASSERT_TRUE(write("one.gif", shots, one).ok);
  ASSERT_TRUE(write("many.gif", shots, many).ok);
  const std::string a = read_file(dir + "/one.gif");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, read_file(dir + "/many.gif"));
}

// The cleared screen at tick 0, and at tick 5 with blocks over most of it
// (a last frame of several bands).
std::vector<shot> blocks_over_the_screen() {
  std::vector<shot> shots = {take(0)};
  for (int k = 0; k < 200; ++k)
    scr_fill_rect(static_cast<int16_t>(k), static_cast<int16_t>(k % 190), static_cast<int16_t>(k + 100),
                  static_cast<int16_t>(k % 190 + 9), static_cast<int16_t>(k % 4));
  shots.push_back(take(5));
  return shots;
}

// The recording's last frame is compressed in bands side by side: it
// shows the same, with the workers or without, and the file is the same
// whatever their number.
TEST_F(gif_writer_test, TheLastFrameInBandsShowsItsCopy) {
  const std::vector<shot> shots = blocks_over_the_screen();
  std::string first;
  for (const int workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    gif_settings s;
    s.workers = workers;
    const gif_movie m = write("last.gif", shots, s, MACHINE_PC, true);
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.shown.size(), 2u);
    EXPECT_GT(m.w[1] * m.h[1], 4 * 32768);  // several bands
    EXPECT_EQ(m.shown[1], colours(*shots[1].copy, 640, 480));
    const std::string bytes = read_file(dir + "/last.gif");
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

// The last frame compressed ahead, while the machine waits on the disk:
// taken when the recording ends with that very screen, dropped when the
// screen changed or the recording went on; the file is the same as without
// it in every case, with one worker or several.
TEST_F(gif_writer_test, ALastFrameCompressedAheadLeavesTheFileAsItIs) {
  const std::vector<shot> shots = blocks_over_the_screen();
  scr_fill_rect(10, 10, 300, 20, 3);
  const shot changed = take(5);
  scr_fill_rect(0, 100, 319, 199, 1);
  const shot later = take(9);
  const struct {
    const char* name;
    std::vector<shot> given;  // after the first: the one ahead() had is shots[1]
    long taken;
  } cases[] = {
      {"the same screen", {shots[1]}, 1},
      {"a screen changed since", {changed}, 0},
      {"the recording going on", {shots[1], later}, 0},
  };
  for (const auto& c : cases)
    for (const int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << workers << " workers");
      gif_settings s;
      s.workers = workers;
      std::vector<shot> all = {shots[0]};
      all.insert(all.end(), c.given.begin(), c.given.end());
      ASSERT_TRUE(write("plain.gif", all, s, MACHINE_PC, true).ok);
      const std::string path = dir + "/ahead.gif";
      gif_recording gif;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      gif.open(fd, MACHINE_PC, s);
      gif.frame(*all[0].copy, all[0].tick);
      gif.ahead(*shots[1].copy, shots[1].tick);
      // As long as the machine's wait on the disk takes.
      for (int wait = 0; wait < 10000 && !gif.compressed_ahead(); ++wait) usleep(1000);
      for (size_t k = 1; k < all.size(); ++k) gif.frame(*all[k].copy, all[k].tick, k + 1 == all.size());
      EXPECT_TRUE(gif.finish()) << gif.error();
      close(fd);
      EXPECT_EQ(gif.frames_taken_ahead(), c.taken);
      EXPECT_TRUE(read_file(path) == read_file(dir + "/plain.gif"));
    }
}

// Copies given far faster than they are compressed, many more than the
// writer takes in at once: each is a frame of its own, in order.
TEST_F(gif_writer_test, EveryCopyShowsHoweverFastTheyCome) {
  std::vector<shot> shots = {take(0)};
  for (int k = 1; k < 300; ++k) {
    scr_fill_rect(static_cast<int16_t>(k % 320), static_cast<int16_t>(k % 200), static_cast<int16_t>(k % 320),
                  static_cast<int16_t>(k % 200), static_cast<int16_t>(1 + k % 3));
    shots.push_back(take(static_cast<uint64_t>(k)));
  }
  gif_settings s;
  s.scale = 1;
  s.workers = 1;
  const gif_movie m = write("fast.gif", shots, s);
  ASSERT_TRUE(m.ok) << m.error;
  ASSERT_EQ(m.shown.size(), shots.size());
  for (size_t k = 0; k < shots.size(); k += 23) EXPECT_EQ(m.shown[k], colours(*shots[k].copy, 320, 200)) << k;
  EXPECT_EQ(m.shown.back(), colours(*shots.back().copy, 320, 200));
}

// The writer goes on taking the copies of a broken file (and throws them
// away), so the machine never waits for it for good.
TEST_F(gif_writer_test, AFailedWriteIsTold) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  gif_recording gif;
  gif.open(fd, MACHINE_PC, gif_settings{});
  for (int k = 0; k < 400; ++k) {
    scr_fill_rect(0, 0, 319, 199, static_cast<int16_t>(k % 4));
    gif.frame(*take(static_cast<uint64_t>(k)).copy, static_cast<uint64_t>(k));
  }
  EXPECT_FALSE(gif.finish());
  EXPECT_NE(gif.error(), "");
  close(fd);
}

}  // namespace
