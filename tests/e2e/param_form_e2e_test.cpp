// The parameter form run headless as a user would: moving, changing and
// reloading values, the refused values, saving KORVITUS.CFG and the
// start-up without it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testkit.h"

namespace {

const std::string alert = "\a\r\nTYPE ANY KEY TO CONTINUE:";
const std::string menu_bar = "\r\n  F-forward  B-Backward  C-Change value\r\n  I-Initialize-all";
const std::string save_question = "Save to disk also? (Y/N):";

std::string cfg_file(const std::vector<std::string>& lines) {
  std::string s = "KORVITUS FILE FORMAT REV. 1 . \r\n";
  for (const std::string& l : lines) s += l + "\r\n";
  return s + std::string("\x1A\0", 2);
}

// The shipped PC default, line by line.
const std::vector<std::string> pc_default = {"4", "320", "200",       "0.833300", "4",         "0",   "1", "0",
                                             "2", "8",   "-2.375000", "0.875000", "-1.218750", "9",   "0", "4",
                                             "1", "5",   "2",         "6",        "3",         "8",   "1", "11",
                                             "2", "16",  "3",         "28",       "1",         "150", "0"};

std::string pc_dir() {
  std::string dir = make_temp_dir();
  install_default_cfg(dir);
  return dir;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Every drawing of the form, from its title to the next one.
std::vector<std::string> drawings(const std::string& t) {
  std::vector<std::string> out;
  const std::string title = "CONFIGURATION PARAMETERS";
  for (size_t at = t.find(title); at != std::string::npos;) {
    size_t next = t.find(title, at + 1);
    out.push_back(t.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return out;
}

// The line of a drawing up to the end of its marked field, or "" when
// nothing is marked.
std::string marked(const std::string& d) {
  size_t open = d.find("[*");
  if (open == std::string::npos) return "";
  size_t line = d.rfind("\r\n", open);
  line = line == std::string::npos ? 0 : line + 2;
  return d.substr(line, d.find("*]", open) + 2 - line);
}

// The marks of the drawings that offer the menu (the redraws that only
// wrap the selection are left out).
std::vector<std::string> menu_marks(const std::string& t) {
  std::vector<std::string> out;
  for (const std::string& d : drawings(t))
    if (d.find(menu_bar) != std::string::npos) out.push_back(marked(d));
  return out;
}

TEST(ParamFormE2E, ForwardAndBackwardWrapAround) {
  std::string dir = pc_dir();
  run_result r = run_korvitus(dir, "xPBFFBEnE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(menu_marks(r.transcript),
            (std::vector<std::string>{"View:[*-2.375000*]", " Con:  150   Col:[*0*]", "View:[*-2.375000*]",
                                      "View:  -2.375000  <= X <=[*0.875000*]", "View:[*-2.375000*]"}));
  // Hardware and carried values are never marked.
  for (const std::string& d : drawings(r.transcript)) EXPECT_EQ(d.find("[*"), d.rfind("[*")) << d;
  EXPECT_NE(r.transcript.find("E-End" + save_question + "n"), std::string::npos);
  EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(pc_default));
}

// Moves typed ahead are taken at once, with no drawing between them.
TEST(ParamFormE2E, TypedAheadMovesDrawOnce) {
  run_result r = run_korvitus(pc_dir(), "xPF{poll 1}F{poll 1}FEnE");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(menu_marks(r.transcript), (std::vector<std::string>{"View:[*-2.375000*]", "Image Colors :[*9*]"}));
}

// Values typed into fields, more colours (whose new fields show what the
// tables held: zero), and the save with y: the file is exactly the header,
// the new values a CR LF line each and the ^Z word.
TEST(ParamFormE2E, ChangeValuesAndSave) {
  std::string dir = pc_dir();
  std::string script = "xP";
  script += "C-2.123456789\\r";                // x_min, more digits than the file holds
  script += "FFFC10\\r";                       // image_colors: 10
  script += std::string(18, 'F') + "C300\\r";  // contour[8], a new field
  script += "BC2\\r";                          // level_color[8]
  script += "EyE";
  run_result r = run_korvitus(dir, script);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines = pc_default;
  lines[10] = "-2.123457";
  lines[13] = "10";
  lines.back() = "2";
  for (const char* more : {"300", "0"}) lines.push_back(more);
  EXPECT_EQ(lines.size(), 33u);  // 2n + 13
  EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(lines));
  EXPECT_FALSE(file_exists(dir + "/KORVITUS.CF$"));

  const std::string& t = r.transcript;
  EXPECT_NE(t.find("\r\nEnter new value: -2.123456789"), std::string::npos);
  EXPECT_NE(t.find("View:[*-2.123457*]"), std::string::npos);
  std::vector<std::string> d = drawings(t);
  size_t ten = 0;
  while (ten < d.size() && d[ten].find("Image Colors :[*10*]") == std::string::npos) ten++;
  ASSERT_LT(ten, d.size());
  EXPECT_EQ(count(d[ten], " Col:"), 10u);
  EXPECT_NE(d[ten].find(" Con:  150   Col:  0   Con:  0  \r\n Col:  0  \r\n"), std::string::npos);
  EXPECT_NE(t.find("E-End" + save_question + "y"), std::string::npos);
  EXPECT_NE(t.find("Saving...CONFIGURATION PARAMETERS"), std::string::npos);

  // The next start loads the saved values.
  run_result again = run_korvitus(dir, "xPEnE");
  ASSERT_EQ(again.code, 0);
  EXPECT_NE(again.transcript.find("View:[*-2.123457*]<= X <=  0.875000"), std::string::npos);
  EXPECT_NE(again.transcript.find(" Con:  150   Col:  2   Con:  300  \r\n Col:  0  \r\n"), std::string::npos);
}

// While a value is refused the fields after it are not shown, End is not
// offered (E only beeps), and the selection wraps within the fields shown.
TEST(ParamFormE2E, RefusedValuesHoldTheForm) {
  std::string dir = pc_dir();
  std::string script = "xP";
  script += "C1\\r";       // x_min above x_max
  script += "EFFBB";       // End refused; moves cycle over fields 0 and 1
  script += "C-2.375\\r";  // x_min put right (selection is on field 0)
  script += "FFFC1\\r";    // one colour
  script += "ECabc\\r";    // refused End; a non-number gives 0
  script += "C9\\rEnE";    // put right; End
  run_result r = run_korvitus(dir, script);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string x_max_marked = "View:  1  <= X <=[*0.875000*]";
  EXPECT_EQ(
      menu_marks(r.transcript),
      (std::vector<std::string>{"View:[*-2.375000*]", "View:[*1*]", "View:[*1*]",        // refused, then E refused
                                x_max_marked, "View:[*1*]", x_max_marked, "View:[*1*]",  // F F B B
                                "View:[*-2.375000*]",                                    // put right
                                "View:  -2.375000  <= X <=[*0.875000*]", "     [*-1.218750*]", "Image Colors :[*9*]",
                                "Image Colors :[*1*]", "Image Colors :[*1*]",  // refused, then E refused
                                "Image Colors :[*0*]",                         // "abc"
                                "Image Colors :[*9*]"}));
  for (const std::string& d : drawings(r.transcript)) {
    bool refused = d.find(" *** ERROR : ") != std::string::npos;
    if (d.find(menu_bar) != std::string::npos) {
      EXPECT_EQ(d.find("E-End") == std::string::npos, refused) << d;
    }
    if (d.find("impossible x range") != std::string::npos) {
      EXPECT_EQ(d.find("<= Y <="), std::string::npos) << d;
    }
    if (d.find("colors<2") != std::string::npos) {
      EXPECT_EQ(d.find("Colors and Contour"), std::string::npos) << d;
    }
  }
  EXPECT_NE(r.transcript.find("Image Colors :[*0*]\r\n\a *** ERROR : colors<2"), std::string::npos);
  // Every refused drawing beeps (eleven, wrapping redraws included), and
  // so does every refused End (two).
  EXPECT_EQ(stat_value(r.stats, "bells"), 13);
  EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(pc_default));
}

// View bounds that differ only beyond the sixth decimal would be one
// number in the file: the form refuses them as it refuses an impossible
// range, before anything is written, for a new picture (over an existing
// DEFAULT.PID) and for the configuration alike. The run ends at the
// refused form, its files as they were.
TEST(ParamFormE2E, XRangeFinerThanTheFileIsRefusedBeforeAnythingIsWritten) {
  for (const char* item : {"C\\r", "P"}) {
    SCOPED_TRACE(item);
    std::string dir = pc_dir();
    write_file(dir + "/DEFAULT.PID", "a picture made before");
    run_result r = run_korvitus(dir, std::string("x") + item + "C0.1000001\\rFC0.1000004\\rE");
    EXPECT_EQ(r.code, 3) << r.err;
    const std::vector<std::string> d = drawings(r.transcript);
    ASSERT_FALSE(d.empty());
    EXPECT_NE(d.back().find("View:  0.100000  <= X <=[*0.100000*]\r\n\a *** ERROR : x range too fine for file"),
              std::string::npos)
        << d.back();
    EXPECT_EQ(d.back().find("<= Y <="), std::string::npos);
    EXPECT_NE(d.back().find(menu_bar), std::string::npos);
    EXPECT_EQ(d.back().find("E-End"), std::string::npos);
    // The refused drawing, the refused End, and the drawing after it.
    EXPECT_EQ(stat_value(r.stats, "bells"), 3);
    EXPECT_EQ(read_file(dir + "/DEFAULT.PID"), "a picture made before");
    EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(pc_default));
    EXPECT_FALSE(file_exists(dir + "/KORVITUS.$$$"));
    EXPECT_FALSE(file_exists(dir + "/KORVITUS.CF$"));
  }
}

TEST(ParamFormE2E, InitializeAllReloads) {
  std::string dir = pc_dir();
  run_result r = run_korvitus(dir, "xPC7\\rIEnE");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string& t = r.transcript;
  size_t refused = t.find("View:[*7*]<= X <=  0.875000  \r\n\a *** ERROR : impossible x range");
  ASSERT_NE(refused, std::string::npos) << t;
  size_t reload = t.find("Loading from KORVITUS.CFG\r\n", refused);
  ASSERT_NE(reload, std::string::npos);
  EXPECT_EQ(menu_marks(t.substr(reload)).back(), "View:[*-2.375000*]");
  EXPECT_NE(t.find("E-End" + save_question, reload), std::string::npos);
}

// A save whose writes fail leaves the old file byte for byte as it was,
// says so, and the program goes on.
TEST(ParamFormE2E, FailedSaveKeepsTheOldFile) {
  std::string dir = pc_dir();
  run_result r = run_korvitus_capped(dir, "xPC0\\rEykE", 100);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(pc_default));
  EXPECT_NE(r.transcript.find("\r\nerror writing file" + alert + "KORVITUS Main Menu."), std::string::npos);
  EXPECT_FALSE(file_exists(dir + "/KORVITUS.CF$"));
}

TEST(ParamFormE2E, SaveOverTheFileSizeLimitKeepsTheOldFile) {
  std::string dir = pc_dir();
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = 100;  // less than a configuration file
  sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  // No outputs of the run itself, which the limit would cut short too.
  run_result r =
      run_korvitus(dir, "xPC0\\rEykE", {{"KORVITUS_TRANSCRIPT", ""}, {"KORVITUS_SCREEN", ""}, {"KORVITUS_STATS", ""}});
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir + "/KORVITUS.CFG"), cfg_file(pc_default));
  EXPECT_FALSE(file_exists(dir + "/KORVITUS.CF$"));
}

struct start_case {
  const char* name;
  std::string cfg;  // empty: no file
  std::string message;
};

// Without a loadable KORVITUS.CFG the program shows why, waits for a key
// and ends with code 1, the display put back, never reaching the menu.
TEST(ParamFormE2E, StartWithoutAUsableConfiguration) {
  const start_case cases[] = {
      {"missing", "", "\r\nerror openning file"},
      {"bad header", "KORVITUS FILE FORMAT REV. 2 . \r\n4\r\n", "file format not original or rev. 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = make_temp_dir();
    if (!c.cfg.empty()) write_file(dir + "/KORVITUS.CFG", c.cfg);
    run_result r = run_korvitus(dir, "xk");
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string tail = "Loading from KORVITUS.CFG\r\n" + c.message + alert;
    ASSERT_GE(r.transcript.size(), tail.size());
    EXPECT_EQ(r.transcript.substr(r.transcript.size() - tail.size()), tail);
    EXPECT_EQ(r.transcript.find("Main Menu"), std::string::npos);
    screen_image img;
    ASSERT_TRUE(load_png(r.screen_path, img));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 200);
  }
}

TEST(ParamFormE2E, FileOfTheOtherMachineIsAFatalStop) {
  std::string dir = pc_dir();
  run_result r = run_korvitus(dir, "xk", {{"KORVITUS_MACHINE", "z100"}});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.transcript.find("\r\nShould be 8.000000, wrong hardware or file?\r\nFATAL ERROR - " + alert),
            std::string::npos);

  std::string z = make_temp_dir();
  install_default_cfg(z, "z100");
  run_result ok = run_korvitus(z, "xE", {{"KORVITUS_MACHINE", "z100"}});
  EXPECT_EQ(ok.code, 0) << ok.err;
}

}  // namespace
