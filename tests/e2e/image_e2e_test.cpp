// Create image and Load/resume old image through the program as a user
// drives it: the name dialog, the finished picture, interrupting and
// resuming, replaying old files and rewriting the older form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/codec.h"
#include "testkit.h"

namespace {

// Title key and C: the name prompt follows.
const std::string create_keys = " C";

struct image_e2e : ::testing::Test {
  std::string dir;
  void SetUp() override {
    dir = make_temp_dir();
    install_default_cfg(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
  bool exists(const std::string& name) const { return file_exists(dir + "/" + name); }
  run_result run(const std::string& script, const std::map<std::string, std::string>& env = {}) const {
    return run_korvitus(dir, script, env);
  }
  // The default image, made once; the file and the screen at its view menu.
  std::string default_image(screen_image* shown = nullptr) const {
    const run_result r = run(create_keys + "\\rE{screen " + dir + "/made.png}EE");
    EXPECT_EQ(r.code, 0) << r.err;
    if (shown) {
      EXPECT_TRUE(load_png(dir + "/made.png", *shown));
    }
    return file("DEFAULT.PID");
  }
};

TEST_F(image_e2e, DefaultImageIsRecordedAndTheCopyTakesItsName) {
  screen_image shown;
  const std::string pid = default_image(&shown);
  EXPECT_EQ(pid.substr(0, 32), "KORVITUS FILE FORMAT REV. 1 . \r\n");
  EXPECT_NE(pid.find(file("KORVITUS.CFG").substr(32, 40)), std::string::npos);
  EXPECT_NE(pid.find("WARNING: 16-bit binary after ^Z ->\r\n\x1a"), std::string::npos);
  EXPECT_FALSE(exists("KORVITUS.$$$"));
  // The whole set with its bands: every colour of the palette shows, and
  // the centre of the main cardioid is inside the set.
  ASSERT_EQ(shown.width, 320);
  std::vector<int> count(4);
  for (uint8_t p : shown.pixels) ++count[p];
  for (int c = 0; c < 4; ++c) EXPECT_GT(count[c], 100) << c;
}

TEST_F(image_e2e, NameDialog) {
  const run_result r = run(create_keys + "my.pid\\rpicture\\rE{screen " + dir + "/s.png}EE");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.transcript.find("directory of PIcture Data files\r\n"), std::string::npos);
  EXPECT_NE(r.transcript.find("New name (no extension) : my.pid\r'.' not allowed.Present file name is 'DEFAULT'\r\n"),
            std::string::npos);
  EXPECT_TRUE(exists("PICTURE.PID"));
  EXPECT_FALSE(exists("DEFAULT.PID"));

  // The listing shows the picture files; Load offers the present name and
  // an empty line keeps it.
  const run_result again = run(create_keys + "\\rE{screen " + dir + "/s.png}E" + "L\\r{screen " + dir + "/l.png}EE");
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.transcript.find("PICTURE  PID"), std::string::npos) << again.transcript;
  EXPECT_TRUE(exists("DEFAULT.PID"));
  const size_t load = again.transcript.find("Select Option:L");
  ASSERT_NE(load, std::string::npos);
  EXPECT_NE(again.transcript.find("Present file name is 'DEFAULT'", load), std::string::npos);
  EXPECT_NE(again.transcript.find("Loading setup data from file", load), std::string::npos);
}

TEST_F(image_e2e, NamesThatLeaveTheDirectoryOrDosCannotHoldAreRefused) {
  struct row {
    const char* typed;
    const char* message;
  } rows[] = {
      {"..\\\\up", "'.' not allowed."},
      {"sub/x", "'/' not allowed."},
      {"sub\\\\x", "'\\' not allowed."},
      {"c:x", "':' not allowed."},
      {"a*b", "'*' not allowed."},
      {"a b", "character 32 not allowed."},
      {"toolongname", "8 characters at most."},
      {"a?", "'?' not allowed."},
  };
  for (const row& r : rows) {
    const run_result out = run(create_keys + r.typed + "\\rok_1\\rE{screen " + dir + "/s.png}EE");
    EXPECT_EQ(out.code, 0) << r.typed;
    EXPECT_NE(out.transcript.find(std::string(r.message) + "Present file name is 'DEFAULT'"), std::string::npos)
        << r.typed << "\n"
        << out.transcript;
    EXPECT_TRUE(exists("OK_1.PID")) << r.typed;
    std::filesystem::remove(dir + "/OK_1.PID");
  }
  // Eight characters are taken whole.
  EXPECT_EQ(run(create_keys + "eight_ch\\rE{screen " + dir + "/s.png}EE").code, 0);
  EXPECT_TRUE(exists("EIGHT_CH.PID"));
}

TEST_F(image_e2e, ListingNeedsTheCommandInterpreter) {
  const run_result r = run(create_keys + "\\rE{screen " + dir + "/s.png}EE", {{"COMSPEC", "C:\\NOPE.COM"}});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.transcript.find("directory of PIcture Data files\r\ncouldn't run COMSPEC=C:\\NOPE.COM\r\n"),
            std::string::npos)
      << r.transcript;
  EXPECT_TRUE(exists("DEFAULT.PID"));
}

// The list of picture files on the PC's 40 columns: a line for each name,
// none of them long enough to wrap into a blank line of its own, so that
// the names follow one another on the screen up to the count; a file and a
// disk too large for DOS's 32-bit counts keep their lines as short.
TEST_F(image_e2e, TheListOfPictureFilesHasALineForEachName) {
  for (int i = 10; i < 40; ++i)
    write_file(dir + "/PIC" + std::to_string(i) + ".PID", std::string(static_cast<size_t>(i) * 37, 'x'));
  std::filesystem::resize_file(dir + "/PIC39.PID", 6ull << 30);  // sparse: takes no room
  const run_result r = run(create_keys + "{screen " + dir + "/list.png}");
  EXPECT_EQ(r.code, 3);
  const size_t from = r.transcript.find("Directory of"), to = r.transcript.find("bytes free\r\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  std::vector<std::string> lines;
  for (size_t at = from; at <= to;) {
    const size_t end = r.transcript.find("\r\n", at);
    lines.push_back(r.transcript.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 33u);  // the heading, a blank line, 30 names, the count
  for (const std::string& line : lines) EXPECT_LT(line.size(), 40u) << line;
  EXPECT_EQ(lines[31].rfind("PIC39    PID 4294967295 ", 0), 0u) << lines[31];
  EXPECT_NE(lines[32].find(" 30 File(s)"), std::string::npos) << lines[32];

  // On the screen the list has scrolled: the names that are left stand on
  // the rows above the count, one to a row.
  screen_image list;
  ASSERT_TRUE(load_png(dir + "/list.png", list));
  int count_row = -1;
  for (int row = 0; row < 25; ++row)
    if (screen_text_line(list, row).find("File(s)") != std::string::npos) count_row = row;
  ASSERT_EQ(count_row, 19);  // then a blank line, the name dialog's three lines and the prompt
  for (int row = 0; row < count_row; ++row) {
    const std::string name = "PIC" + std::to_string(39 - count_row + 1 + row);
    EXPECT_EQ(screen_text_line(list, row).rfind(name + " ", 0), 0u)
        << "row " << row << ": " << screen_text_line(list, row);
  }
}

TEST_F(image_e2e, InterruptedThroughTheKeyboardAndResumedThroughLoad) {
  screen_image whole_screen;
  const std::string whole = default_image(&whole_screen);
  std::filesystem::remove(dir + "/DEFAULT.PID");
  const long polls = stat_value(run(create_keys + "\\rE{screen " + dir + "/x.png}EE").stats, "queries");
  ASSERT_GT(polls, 100);
  for (long n : {1L, 4L, 60L, polls / 2, polls - 3}) {
    // E stops the computation and ends the view menu at once.
    run_result r = run(create_keys + "\\rE{poll " + std::to_string(n) + "}E" + "L\\r{screen " + dir + "/r.png}EE");
    EXPECT_EQ(r.code, 0) << n;
    EXPECT_EQ(file("DEFAULT.PID"), whole) << "poll " << n;
    screen_image shown;
    ASSERT_TRUE(load_png(dir + "/r.png", shown));
    EXPECT_EQ(shown.pixels, whole_screen.pixels) << "poll " << n;
    EXPECT_FALSE(exists("KORVITUS.$$$"));
  }
  // Stopped, resumed, stopped again and resumed again.
  const std::string twice = create_keys + "\\rE{poll 200}E" + "L\\r{poll " + std::to_string(polls / 3) + "}E" +
                            "L\\r{screen " + dir + "/r.png}EE";
  EXPECT_EQ(run(twice).code, 0);
  EXPECT_EQ(file("DEFAULT.PID"), whole);
}

TEST_F(image_e2e, LoadingACompleteFileOnlyRedrawsIt) {
  screen_image made;
  const std::string whole = default_image(&made);
  const run_result r = run(" L\\r{screen " + dir + "/l.png}EE");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(file("DEFAULT.PID"), whole);
  EXPECT_FALSE(exists("KORVITUS.$$$"));
  screen_image shown;
  ASSERT_TRUE(load_png(dir + "/l.png", shown));
  EXPECT_EQ(shown.pixels, made.pixels);

  // A key during the replay stops it; the old file stays as it was.
  const run_result stopped = run(" L\\r{poll 3}EE");
  EXPECT_EQ(stopped.code, 0);
  EXPECT_EQ(file("DEFAULT.PID"), whole);
  EXPECT_FALSE(exists("KORVITUS.$$$"));
}

// The older form of a picture file: the same text part under an older
// header, then every value of the record sequence as a plain word, with
// coordinates in pixels.
std::string older_form(const std::string& rev1) {
  const std::string mark = "->\r\n\x1a";
  const size_t binary = rev1.find(mark) + mark.size() + 1;
  static std::string bits;
  static size_t at;
  bits = rev1.substr(binary);
  at = 0;
  codec_get_word = [] {
    uint16_t w = 0xFFFF;
    if (at + 1 < bits.size())
      w = static_cast<uint16_t>(static_cast<uint8_t>(bits[at]) | static_cast<uint8_t>(bits[at + 1]) << 8);
    at += 2;
    return w;
  };
  codec_reset_input();
  std::string words;
  auto put = [&](int16_t v) {
    words += static_cast<char>(static_cast<uint16_t>(v) & 0xFF);
    words += static_cast<char>(static_cast<uint16_t>(v) >> 8);
  };
  put(slow_decode(in_control));
  put(slow_decode(in_control));
  put(slow_decode(in_value));
  for (;;) {
    const int16_t size = slow_decode(in_control);
    put(size);
    if (size < 0) break;
    int shift = 0;
    while ((1 << shift) < size) ++shift;
    for (;;) {
      const int16_t c = slow_decode(in_value);
      put(c);
      if (c < 0) break;
      put(static_cast<int16_t>(slow_decode(in_x) << shift));
      put(static_cast<int16_t>(slow_decode(in_y) << shift));
    }
    const int16_t end = slow_decode(in_control);
    put(end);
    EXPECT_EQ(end, -1);
  }
  const size_t header = rev1.find("\r\n") + 2;
  return "LINES MUST HAVE EVEN LENGTH AND END IN <cr><lf>.\r\n" + rev1.substr(header, binary - header) + words;
}

TEST_F(image_e2e, LoadingAnOlderFormFileRewritesItAsRev1) {
  const std::string whole = default_image();
  const std::string old = older_form(whole);
  write_file(dir + "/DEFAULT.PID", old);
  const run_result r = run(" L\\r{screen " + dir + "/l.png}EE");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(file("DEFAULT.PID"), whole);
  EXPECT_FALSE(exists("KORVITUS.$$$"));
}

TEST_F(image_e2e, MissingPictureFileReturnsToTheMainMenu) {
  const run_result r = run(" L\\rk{screen " + dir + "/l.png}E");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.transcript.find("\r\nerror openning file"), std::string::npos);
  EXPECT_FALSE(exists("KORVITUS.$$$"));
}

}  // namespace
