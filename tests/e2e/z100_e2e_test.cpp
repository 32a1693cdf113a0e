// The whole program on the Zenith Z-100 machine, run headless as a user
// would: the console in 80 columns on the planes, complete, interrupted and
// resumed images on 640 x 225, the zoom box, files of the other machine
// refused, and no plane access outside the video guard.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "files/pid_file.h"
#include "frontend/headless.h"
#include "machine/font.h"
#include "machine/machine.h"
#include "testkit.h"
#include "view_testkit.h"

namespace {

struct z100_session {
  std::string dir = make_temp_dir();
  run_result r;

  explicit z100_session(const std::string& machine_of_cfg = "z100") { install_default_cfg(dir, machine_of_cfg); }
  ~z100_session() { std::filesystem::remove_all(dir); }

  void run(const std::string& script, const std::string& machine = "z100") {
    r = run_korvitus(dir, script, {{"KORVITUS_MACHINE", machine}});
  }
  std::string shot(const std::string& name) const { return "{screen " + dir + "/" + name + ".png}"; }
  screen_image screen(const std::string& name) const {
    screen_image img;
    EXPECT_TRUE(load_png(dir + "/" + name + ".png", img)) << "no screen " << name;
    return img;
  }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
};

// What a picture data file records: the block size of every pass and how
// it ends, read back with the program's own readers.
struct pid_record {
  std::vector<int16_t> passes;
  bool complete = false;     // the end-of-image mark after the last pass
  bool interrupted = false;  // a pass ends in the interruption section
  bool readable = false;
};

pid_record read_record(const std::string& dir, const std::string& name) {
  pid_record rec;
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  headless_begin("");
  try {
    machine_power_on(MACHINE_Z100, nullptr);
    in_name = name.c_str();
    pid_open();
    for (int n = 0; n < 100 && std::string(line_buf).rfind("WARNING:", 0) != 0; ++n) get_line();
    get_raw_word();
    get_control();
    get_control();
    get_value();
    for (int n = 0; n < 20; ++n) {
      int16_t b = get_control();
      if (b < 0) {
        rec.complete = true;
        break;
      }
      rec.passes.push_back(b);
      set_block_size(b);
      while (get_value() >= 0) {
        get_x();
        get_y();
      }
      if (get_control() >= 0) {
        rec.interrupted = true;
        break;
      }
    }
    rec.readable = true;
  } catch (const machine_halt&) {
  }
  std::filesystem::current_path(home);
  return rec;
}

// The title key, Create, the offered name, End of the form.
const std::string first_image = " C\\rE";
const std::vector<int16_t> eleven_passes = {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1};

TEST(Z100E2E, TitleAndMainMenuIn80Columns) {
  z100_session s;
  s.run(s.shot("title") + " " + s.shot("menu") + "P" + s.shot("form") + "E" + "N" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  screen_image title = s.screen("title");
  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(title.height, 225);
  EXPECT_EQ(screen_text_line(title, 8), "KORVITUS: a program for exploring and displaying the Mandelbrot set.");
  EXPECT_EQ(screen_text_line(title, 12), "passed on whole, with its documentation, and no charge is made for it.");

  screen_image menu = s.screen("menu");
  const std::vector<std::string> lines = {
      "KORVITUS Main Menu.", "", "  C : Create image", "  L : Load/resume old image", "  P : edit Parameters",
      "  E : End",           "", "Select Option:"};
  for (size_t row = 0; row < 25; ++row)
    EXPECT_EQ(screen_text_line(menu, static_cast<int>(row)), row < lines.size() ? lines[row] : "") << "line " << row;

  // The form's lines of colours and contours each take one screen line.
  screen_image form = s.screen("form");
  EXPECT_EQ(screen_text_line(form, 1), "Hardware Colors :  8");
  EXPECT_EQ(screen_text_line(form, 2), "Display :  640  x  225  pixels");
  EXPECT_EQ(screen_text_line(form, 13), " Col:  0   Con:  3   Col:  1   Con:  4   Col:  5   Con:  5   Col:  4");
  EXPECT_EQ(stat_value(s.r.stats, "guard_faults"), 0);
}

TEST(Z100E2E, DefaultViewIsCompleteAfterElevenPassesAndReplaysTheSame) {
  z100_session s;
  s.run(first_image + s.shot("computed") + "E" + "L\\r" + s.shot("replayed") + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  pid_record rec = read_record(s.dir, "DEFAULT.PID");
  ASSERT_TRUE(rec.readable);
  EXPECT_EQ(rec.passes, eleven_passes);
  EXPECT_TRUE(rec.complete);
  EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));

  screen_image computed = s.screen("computed"), replayed = s.screen("replayed");
  ASSERT_EQ(computed.width, 640);
  ASSERT_EQ(computed.height, 225);
  std::vector<int> used(8);
  for (uint8_t p : computed.pixels) ++used[p];
  for (int c = 0; c < 8; ++c) EXPECT_GT(used[c], 0) << "colour " << c;  // all eight colours show
  EXPECT_TRUE(computed.pixels == replayed.pixels) << "the replay draws another picture";
  EXPECT_EQ(stat_value(s.r.stats, "guard_faults"), 0);
}

// Stopped by a key at the same step each time, the image is resumed in a
// later run (or in the same one) and ends in the file an uninterrupted run writes.
TEST(Z100E2E, InterruptedAndResumedImageGivesTheSameFile) {
  z100_session full;
  full.run(first_image + "E" + "E");
  ASSERT_EQ(full.r.code, 0) << full.r.err;
  const std::string whole = full.file("DEFAULT.PID");
  ASSERT_FALSE(whole.empty());

  for (long poll : {300L, 4000L, 15000L}) {
    SCOPED_TRACE(poll);
    z100_session s;
    s.run(first_image + "{poll " + std::to_string(poll) + "}E" + "E");
    ASSERT_EQ(s.r.code, 0) << s.r.err;
    pid_record stopped = read_record(s.dir, "DEFAULT.PID");
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_FALSE(stopped.complete);
    EXPECT_LT(s.file("DEFAULT.PID").size(), whole.size());

    s.run(" L\\r" + s.shot("resumed") + "E" + "E");
    ASSERT_EQ(s.r.code, 0) << s.r.err;
    EXPECT_TRUE(s.file("DEFAULT.PID") == whole) << "the resumed file differs";
    EXPECT_FALSE(file_exists(s.dir + "/KORVITUS.$$$"));
    EXPECT_EQ(stat_value(s.r.stats, "guard_faults"), 0);
  }

  z100_session same_run;
  same_run.run(first_image + "{poll 4000}E" + "L\\r" + "E" + "E");
  ASSERT_EQ(same_run.r.code, 0) << same_run.r.err;
  EXPECT_TRUE(same_run.file("DEFAULT.PID") == whole);
}

// The view menu's bar in one line of 80 columns, the zoom box at the
// middle fifth of 640 x 225, and the whole-screen box leaving out row 224;
// the session ends with a second image and no guard fault.
TEST(Z100E2E, BarAndZoomBoxOn640x225) {
  z100_session s;
  s.run(first_image + s.shot("computed") + "X" + s.shot("bar") + "Z" + s.shot("start") + "O" + s.shot("out") + "O" +
        s.shot("whole") + "E" + "\\rE" + s.shot("next") + "E" + "E");
  ASSERT_EQ(s.r.code, 0) << s.r.err;
  screen_image computed = s.screen("computed"), bar = s.screen("bar");
  EXPECT_EQ(bar_differences(bar), "");
  EXPECT_EQ(picture_differences(bar, computed, nullptr, true), "");
  EXPECT_EQ(screen_text_line(bar, 0), "  V-View  Z-Zoom  E-End");
  EXPECT_EQ(screen_text_line(bar, 1), "");

  const box_rect start{256, 90, 383, 133}, out{95, 33, 544, 190}, whole{0, 0, 639, 223};
  EXPECT_EQ(picture_differences(s.screen("start"), computed, &start), "");
  EXPECT_EQ(picture_differences(s.screen("out"), computed, &out), "");
  EXPECT_EQ(picture_differences(s.screen("whole"), computed, &whole), "");

  pid_record next = read_record(s.dir, "DEFAULT.PID");
  EXPECT_EQ(next.passes, eleven_passes);
  EXPECT_TRUE(next.complete);
  EXPECT_NE(picture_differences(s.screen("next"), computed, nullptr), "");  // the view moved up by a row
  EXPECT_EQ(stat_value(s.r.stats, "guard_faults"), 0);
}

// A configuration or picture written for one machine stops the program on
// the other, and the picture file is left as it was.
TEST(Z100E2E, FilesOfTheOtherMachineAreRefused) {
  z100_session pc_cfg("pc");
  pc_cfg.run(" E");
  EXPECT_EQ(pc_cfg.r.code, 1);
  EXPECT_NE(pc_cfg.r.transcript.find("\r\nShould be 8.000000, wrong hardware or file?"), std::string::npos)
      << pc_cfg.r.transcript;
  EXPECT_EQ(pc_cfg.r.transcript.find("Main Menu"), std::string::npos);

  z100_session z;
  z.run(first_image + "E" + "E");
  ASSERT_EQ(z.r.code, 0) << z.r.err;
  const std::string picture = z.file("DEFAULT.PID");
  install_default_cfg(z.dir, "pc");
  z.run(" L\\rk", "pc");
  EXPECT_EQ(z.r.code, 1);
  EXPECT_NE(z.r.transcript.find("\r\nShould be 4.000000, wrong hardware or file?"), std::string::npos)
      << z.r.transcript;
  EXPECT_TRUE(z.file("DEFAULT.PID") == picture);
}

// A ROM that holds both machines' signatures is taken by the PC driver,
// which then finds no PC video BIOS on the Zenith hardware.
TEST(Z100E2E, RomWithBothSignaturesGoesToThePcDriver) {
  z100_session s;
  std::string rom(65536, '\0');
  rom.replace(0xE00E, 3, "IBM");
  rom.replace(0xC2FF, 6, "Zenith");
  write_file(s.dir + "/both.rom", rom);
  s.r = run_korvitus(s.dir, " k", {{"KORVITUS_MACHINE", "z100"}, {"KORVITUS_ROM", s.dir + "/both.rom"}});
  EXPECT_EQ(s.r.code, 1);
  EXPECT_NE(s.r.transcript.find("\r\n\r\nERROR: IBM PC, can't set CGA mode 4\r\n"), std::string::npos);
  EXPECT_EQ(s.r.transcript.find("\x1by1\x1bx1"), std::string::npos);  // the Z-100 driver was never asked

  install_default_cfg(s.dir, "pc");
  s.r = run_korvitus(s.dir, " E", {{"KORVITUS_MACHINE", "pc"}, {"KORVITUS_ROM", s.dir + "/both.rom"}});
  EXPECT_EQ(s.r.code, 0) << s.r.err;
  screen_image img;
  ASSERT_TRUE(load_png(s.r.screen_path, img));
  EXPECT_EQ(img.width, 640);  // text mode 3 again after End
  EXPECT_EQ(img.height, 200);
}

}  // namespace
