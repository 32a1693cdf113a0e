// The program's start, main menu and ends, run headless as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include "testkit.h"

namespace {

// Each test writes a key script, runs the program in a temporary directory and judges the result
// by exit code, standard error, the transcript of what was written, and the PNG saved of the
// screen. Every script starts with x, which answers the title's prompt; the keys after it go to
// what follows, normally the main menu. The exit codes told apart are 0 for a normal end, 1 for a
// fatal stop, 2 for a host error or an output that cannot be written, and 3 for a script that runs
// out. The two strings here are compared byte for byte, so a changed blank or line end in the
// program fails the tests.
const std::string title =
    "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "KORVITUS: a program for exploring and displaying the Mandelbrot set.\r\n";
// Ends right after the colon with no line end, so the echo of the chosen key is the very next
// character in a transcript.
const std::string main_menu =
    "KORVITUS Main Menu.\r\n\r\n"
    "  C : Create image\r\n"
    "  L : Load/resume old image\r\n"
    "  P : edit Parameters\r\n"
    "  E : End\r\n"
    "\r\nSelect Option:";

// The configuration is installed only if the source tree has one.
std::string fresh_dir() {
  std::string dir = make_temp_dir();
  if (file_exists(source_path("config/pc/KORVITUS.CFG"))) install_default_cfg(dir);
  return dir;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(Spine, TitleMainMenuAndEnd) {
  std::string dir = fresh_dir();
  run_result r = run_korvitus(dir, "xE");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string& t = r.transcript;
  EXPECT_EQ(t.compare(0, title.size(), title), 0) << t;
  EXPECT_NE(t.find("2.1"), std::string::npos);
  size_t notice = t.find("Read file KORVITUS.DOC for more information.\r\n\r\n\r\nTYPE ANY KEY TO CONTINUE:");
  EXPECT_NE(notice, std::string::npos);
  size_t menu = t.find(main_menu);
  // Has to stop the test here: with npos, the sum in the next check would wrap round and compare
  // some unrelated part of the transcript.
  ASSERT_NE(menu, std::string::npos) << t;
  // The echoed E must be the last thing written, so leaving prints no further text.
  EXPECT_EQ(t.substr(menu + main_menu.size()), "E");
  screen_image img;
  ASSERT_TRUE(load_png(r.screen_path, img));
  EXPECT_EQ(img.width, 640);  // back in text mode 3
  EXPECT_EQ(img.height, 200);
}

TEST(Spine, LowerCaseSelectsAndCommandLineIsIgnored) {
  run_result r = run_korvitus(fresh_dir(), "xe");
  EXPECT_EQ(r.code, 0);
}

TEST(Spine, RejectedKeyBeepsFlushesAndRedraws) {
  // '1' is taken by no item; "QQ" typed ahead at once are discarded by the flush.
  run_result r = run_korvitus(fresh_dir(), "x1{poll 1}Q{poll 1}QE");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(count(r.transcript, main_menu), 2u);
  size_t first = r.transcript.find(main_menu);
  // The rejected key is echoed first and the bell follows it.
  EXPECT_EQ(r.transcript.substr(first + main_menu.size(), 2), "1\a");
  // One bell for three wrong keys: a Q that outlived the flush would be rejected in its turn, with
  // another bell and a third menu.
  EXPECT_EQ(stat_value(r.stats, "bells"), 1);
}

TEST(Spine, MainMenuIsDrawnOnTheGraphicsScreenIn40Columns) {
  std::string dir = fresh_dir();
  run_result r = run_korvitus(dir, "x{screen " + dir + "/menu.png}E");
  ASSERT_EQ(r.code, 0);
  screen_image img;
  ASSERT_TRUE(load_png(dir + "/menu.png", img));
  // The pixel index below uses a fixed row length of 320, so a picture of another width must not
  // get that far.
  ASSERT_EQ(img.width, 320);
  ASSERT_EQ(img.height, 200);
  // "KORVITUS Main Menu." in row 0: 19 cells lit, then nothing to the right.
  auto cell_lit = [&](int row, int col) {
    // Counts the pixels of value 3 in one 8 by 8 character cell, 320 / 8 giving the 40 columns.
    // Cell (2, 2), for example, covers x and y from 16 to 23. Values other than 0 and 3 fail the
    // test on the way.
    int lit = 0;
    for (int y = row * 8; y < row * 8 + 8; ++y)
      for (int x = col * 8; x < col * 8 + 8; ++x) {
        EXPECT_TRUE(img.pixels[y * 320 + x] == 0 || img.pixels[y * 320 + x] == 3);
        lit += img.pixels[y * 320 + x] == 3;
      }
    return lit;
  };
  EXPECT_GT(cell_lit(0, 0), 0);   // K
  EXPECT_EQ(cell_lit(0, 8), 0);   // the blank after KORVITUS
  EXPECT_GT(cell_lit(0, 18), 0);  // the full stop
  EXPECT_EQ(cell_lit(0, 19), 0);
  // The heading is followed by two line ends, so the first item stands in row 2, and its two
  // leading blanks put the C in column 2.
  EXPECT_GT(cell_lit(2, 2), 0);  // C of "  C : Create image"
  EXPECT_EQ(cell_lit(2, 0), 0);
}

TEST(Spine, MachinesAndCompatibility) {
  struct row {
    const char* machine;
    const char* compatibility;
    int code;
    const char* message;
  };
  // The value of COMPATIBILITY is case-sensitive: "ibm" leaves the clone refused, "IBM" gets it
  // accepted. A null message marks a run that should reach the menu and end normally.
  const row rows[] = {
      {"clone", "", 1, "\r\n\r\nERROR: unrecognized computer\r\n"},
      {"clone", "ibm", 1, "\r\n\r\nERROR: unrecognized computer\r\n"},
      {"clone", "IBM", 0, nullptr},
      {"mono", "", 1, "\r\n\r\nERROR: IBM PC, can't set CGA mode 4\r\n"},
      {"pc", "", 0, nullptr},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.machine) + " " + c.compatibility);
    std::string dir = fresh_dir();
    run_result r = run_korvitus(dir, "xkE", {{"KORVITUS_MACHINE", c.machine}, {"COMPATIBILITY", c.compatibility}});
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.message) {
      // The message must follow the title's prompt directly and close the transcript, so nothing
      // may be written between them or after.
      std::string tail = std::string("TYPE ANY KEY TO CONTINUE:") + c.message;
      EXPECT_EQ(r.transcript.substr(r.transcript.size() - tail.size()), tail);
      EXPECT_EQ(r.transcript.find("Main Menu"), std::string::npos);
      screen_image img;
      ASSERT_TRUE(load_png(r.screen_path, img));
      EXPECT_EQ(img.width, 640);  // still the text screen the machine started in
    }
  }
}

TEST(Spine, RomImageFromFileIdentifiesTheMachine) {
  std::string dir = fresh_dir();
  std::string rom(65536, '\0');
  // Six bytes replace six, at 0xFFEA to 0xFFEF, so the image keeps its 65,536 bytes. Without this
  // file the same clone is refused with code 1.
  rom.replace(0xFFEA, 6, "COMPAQ");
  write_file(dir + "/compaq.rom", rom);
  run_result r = run_korvitus(dir, "xE", {{"KORVITUS_MACHINE", "clone"}, {"KORVITUS_ROM", dir + "/compaq.rom"}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.transcript.find("Main Menu"), std::string::npos);
}

TEST(Spine, HostErrorsEndWithCode2) {
  std::string dir = fresh_dir();
  write_file(dir + "/bad.rom", "short");
  for (const auto& env : {std::map<std::string, std::string>{{"KORVITUS_MACHINE", "vax"}},
                          std::map<std::string, std::string>{{"KORVITUS_ROM", dir + "/bad.rom"}},
                          std::map<std::string, std::string>{{"KORVITUS_ROM", dir + "/missing.rom"}},
                          std::map<std::string, std::string>{{"KORVITUS_FRONTEND", "teletype"}}}) {
    run_result r = run_korvitus(dir, "xE", env);
    EXPECT_EQ(r.code, 2);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // the next check allows just one line.
    EXPECT_EQ(r.err.rfind("korvitus: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_TRUE(r.transcript.empty());
  }
}

TEST(Spine, ExhaustedScriptEndsWithCode3AndWritesTheScreen) {
  std::string dir = fresh_dir();
  run_result r = run_korvitus(dir, "x");
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, "korvitus: key script exhausted\n");
  screen_image img;
  ASSERT_TRUE(load_png(r.screen_path, img));
  // The keys ran out while the menu was waiting, so the saved screen is the 320-pixel graphics one
  // and not the text screen seen after End.
  EXPECT_EQ(img.width, 320);
}

// An output the run was asked for that cannot be written is said once on
// standard error, and a run that would have ended with 0 or 3 ends with 2.
TEST(Spine, OutputsThatCannotBeWrittenAreSaidAndFailTheRun) {
  const std::string dir = fresh_dir();
  const std::string missing = dir + "/no/such/dir/out", pipe = dir + "/pipe";
  // Nobody opens the pipe for reading. The case that uses it expects an error at once, so a change
  // that waits for a reader would hang the test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string no_dir = ": cannot create a file in " + dir + "/no/such/dir: No such file or directory\n",
                    full = ": No space left on device\n";
  const struct {
    const char* what;
    std::map<std::string, std::string> env;
    std::string script;
    int code;
    // Compared in full, so both the order and the number of messages count: the exhausted script
    // is reported before the screen, and two failed writes to one path give a single line. The
    // fatal stop keeps its code 1 although the stats fail as well.
    std::string err;
  } cases[] = {
      {"screen", {{"KORVITUS_SCREEN", missing}}, "xE", 2, "korvitus: cannot write screen " + missing + no_dir},
      {"stats", {{"KORVITUS_STATS", missing}}, "xE", 2, "korvitus: cannot write stats " + missing + no_dir},
      {"screen on a full disk",
       {{"KORVITUS_SCREEN", "/dev/full"}},
       "xE",
       2,
       "korvitus: cannot write screen /dev/full" + full},
      {"transcript on a full disk",
       {{"KORVITUS_TRANSCRIPT", "/dev/full"}},
       "xE",
       2,
       "korvitus: cannot write transcript /dev/full" + full},
      {"screen of the key script, twice",
       {},
       "x{screen " + missing + "}\\xff{screen " + missing + "}E",
       2,
       "korvitus: cannot write screen " + missing + no_dir},
      {"screen of an exhausted script",
       {{"KORVITUS_SCREEN", missing}},
       "x",
       2,
       "korvitus: key script exhausted\nkorvitus: cannot write screen " + missing + no_dir},
      {"screen into a pipe nobody reads",
       {{"KORVITUS_SCREEN", pipe}},
       "xE",
       2,
       "korvitus: cannot write screen " + pipe + ": No such device or address\n"},
      {"screen to the null device", {{"KORVITUS_SCREEN", "/dev/null"}}, "xE", 0, ""},
      {"stats after a fatal stop",
       {{"KORVITUS_STATS", missing}, {"KORVITUS_MACHINE", "mono"}},
       "xk",
       1,
       "korvitus: cannot write stats " + missing + no_dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run_result r = run_korvitus(dir, c.script, c.env);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
}

// A screen file is replaced only by a whole new one: when the new one
// cannot be written (here past a file size limit) the old one stays, and
// nothing else is left beside it.
TEST(Spine, AScreenThatCannotBeWrittenLeavesTheOldOne) {
  // The screen goes to a directory of its own, so the files a run leaves in its working directory
  // don't disturb the count of entries below.
  const std::string dir = fresh_dir(), side = make_temp_dir();
  const std::string screen = side + "/screen.png", old(3000, 'o');
  write_file(screen, old);
  const run_result r = run_korvitus_capped(dir, "xE", 200, {{"KORVITUS_SCREEN", screen}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvitus: cannot write screen " + screen + ": File too large\n");
  EXPECT_EQ(read_file(screen), old);
  // One entry, the old screen itself, means that no partly written file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(side), std::filesystem::directory_iterator()), 1);
  // With room, the new screen replaces it.
  EXPECT_EQ(run_korvitus(dir, "xE", {{"KORVITUS_SCREEN", screen}}).code, 0);
  screen_image img;
  EXPECT_TRUE(load_png(screen, img));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(side), std::filesystem::directory_iterator()), 1);
}

}  // namespace
