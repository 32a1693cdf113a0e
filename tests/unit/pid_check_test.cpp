// The check of picture data files: every file the program writes (both
// displays, complete, interrupted anywhere, resumed and interrupted again,
// and the older form) is sound; every damage a load would trip over is
// found, with the byte where it lies; and a damaged file is refused by the
// load flow before anything of it is drawn or copied.
#include "files/pid_check.h"

#include <random>

#include "engine/pid_load_check.h"
#include "engine_fixture.h"
#include "pid_tokens.h"

namespace {

struct pid_check_test : engine_machine {
  static pid_limits limits() { return pid_load_limits(); }
  // Checks `data` as the file T.PID against the bound display.
  pid_summary check(const std::string& data) {
    write_file(path("T.PID"), data);
    in_name = "T.PID";
    pid_summary s;
    pid_check(limits(), s);
    return s;
  }
  static std::string describe(const pid_summary& s) {
    return "verdict " + std::to_string(s.verdict) + " at " + std::to_string(s.offset) + ": " + s.damage;
  }
  // The default image, and the same image stopped at the n-th poll.
  std::string complete_image(machine_kind kind = MACHINE_PC, const view_params& v = {}) {
    power_on("", kind);
    EXPECT_EQ(create(v), 0);
    return pid();
  }
  std::string stopped_at(long n, machine_kind kind = MACHINE_PC, const view_params& v = {}) {
    power_on("{poll " + std::to_string(n) + "}x", kind);
    EXPECT_EQ(create(v), 0);
    return pid();
  }
};

// A random view near the set with a random band table.
view_params random_view(std::mt19937& rng, int colors) {
  view_params v;
  const double width = 3.0 / std::pow(10.0, static_cast<double>(rng() % 5));
  v.x_min = static_cast<float>(-2.2 + 2.6 * (rng() % 1000) / 1000.0);
  v.x_max = static_cast<float>(v.x_min + width);
  v.y_min = static_cast<float>(-1.2 + 2.2 * (rng() % 1000) / 1000.0);
  const int levels = 2 + static_cast<int>(rng() % 9);
  v.colors.clear();
  v.contours.clear();
  int threshold = 2 + static_cast<int>(rng() % 6);
  for (int k = 0; k < levels; ++k) {
    v.colors.push_back(static_cast<int16_t>(rng() % colors));
    if (k + 1 == levels) break;
    v.contours.push_back(static_cast<int16_t>(threshold));
    threshold = std::min(300, threshold + 1 + static_cast<int>(rng() % threshold));
  }
  return v;
}

// A view zoomed into a boundary of the picture on the screen (made with v).
view_params zoom_view(std::mt19937& rng, view_params v) {
  const int w = scr_width(), h = scr_height();
  int px = w / 2, py = h / 2;
  for (int tries = 0; tries < 2000; ++tries) {
    const int x = static_cast<int>(rng() % (w - 1)), y = static_cast<int>(rng() % (h - 1));
    if (scr_get_pixel(x, y) != scr_get_pixel(x + 1, y) || scr_get_pixel(x, y) != scr_get_pixel(x, y + 1)) {
      px = x;
      py = y;
      break;
    }
  }
  const double width = static_cast<double>(v.x_max) - v.x_min, height = static_cast<double>(y_max) - v.y_min;
  const double f = 1.0 / (2 + rng() % 11);
  v.x_min = static_cast<float>(v.x_min + width * px / (w - 1) - width * f / 2);
  v.x_max = static_cast<float>(v.x_min + width * f);
  v.y_min = static_cast<float>(y_max - height * py / (h - 1) - height * f / 2);
  return v;
}

TEST_F(pid_check_test, EveryFileTheProgramWritesIsSound) {
  std::mt19937 rng(20240611);
  const char* many = std::getenv("PID_CHECK_VIEWS");
  const int views = many ? std::atoi(many) : 12;
  long files = 0, interrupted = 0, pairs = 0;
  for (machine_kind kind : {MACHINE_PC, MACHINE_Z100}) {
    view_params v, zoomed;
    for (int view = 0; view < views; ++view) {
      power_on("", kind);
      // Three views of four zoom into the picture before them.
      v = view == 0 ? view_params{} : view % 4 ? zoomed : random_view(rng, scr_colors());
      const std::string whole = complete_image(kind, v);
      const long polls = static_cast<long>(machine_stats.queries);
      zoomed = zoom_view(rng, v);
      // Views only a few float steps wide are left out: there the peak
      // search can run for ever (its step rounds to 0).
      if (zoomed.x_max - zoomed.x_min < 1e-5f) zoomed = random_view(rng, scr_colors());
      pid_summary s = check(whole);
      ASSERT_EQ(s.verdict, PID_SOUND) << describe(s) << " view " << view;
      EXPECT_TRUE(s.complete);
      EXPECT_EQ(s.trailing, 0);
      EXPECT_EQ(s.end_offset, static_cast<long>(whole.size()));
      ASSERT_EQ(s.pass_count, kind == MACHINE_PC ? 10 : 11);
      EXPECT_EQ(s.passes[s.pass_count - 1].size, 1);
      ++files;
      for (int k = 0; k < 14; ++k) {
        const long n = 1 + static_cast<long>(rng() % polls);
        const std::string part = stopped_at(n, kind, v);
        s = check(part);
        ASSERT_EQ(s.verdict, PID_SOUND) << describe(s) << " view " << view << " poll " << n;
        EXPECT_TRUE(s.interrupted);
        EXPECT_EQ(s.end_offset, static_cast<long>(part.size()));
        ++files;
        ++interrupted;
        for (long size : s.list_sizes) pairs += size;
        // The same file resumed and stopped once more.
        if (k % 4 == 0) {
          power_on("", kind);
          EXPECT_EQ(resume("{poll " + std::to_string(1 + rng() % (polls / 2)) + "}x"), 0);
          s = check(pid());
          ASSERT_EQ(s.verdict, PID_SOUND) << describe(s) << " view " << view << " resumed";
          ++files;
        }
      }
    }
  }
  EXPECT_GT(pairs, 1000);
  std::printf("%ld files sound, %ld interrupted, %ld pairs in their lists\n", files, interrupted, pairs);
}

TEST_F(pid_check_test, OlderFormFilesAreSound) {
  const std::string whole = complete_image();
  const std::string part = stopped_at(700);
  for (const std::string& file : {whole, part}) {
    const pid_parts p = pid_split(file);
    EXPECT_EQ(pid_join(p, true), file);  // the test's own reading is exact
    const std::string older = pid_join(p, false);
    const pid_summary s = check(older);
    ASSERT_EQ(s.verdict, PID_SOUND) << describe(s);
    EXPECT_EQ(s.rev1, 0);
    EXPECT_EQ(s.end_offset, static_cast<long>(older.size()));
    EXPECT_EQ(s.binary_offset, static_cast<long>(p.binary_offset(false)));
    EXPECT_EQ(s.complete + s.interrupted, 1);
  }
}

TEST_F(pid_check_test, SummaryOfAnInterruptedFile) {
  const std::string part = stopped_at(3);
  const pid_summary s = check(part);
  ASSERT_EQ(s.verdict, PID_SOUND) << describe(s);
  EXPECT_EQ(s.rev1, 1);
  EXPECT_EQ(s.image_colors, 4);
  EXPECT_EQ(s.value_count, 2 * 4 + 13);
  EXPECT_EQ(s.hardware[1], 320.0f);
  ASSERT_EQ(s.pass_count, 1);
  EXPECT_EQ(s.passes[0].size, 512);
  EXPECT_FALSE(s.complete);
  EXPECT_TRUE(s.interrupted);
  EXPECT_EQ(s.prev_peak_bx, -1);
  EXPECT_EQ(s.prev_peak_by, -1);
  EXPECT_EQ(s.peak_bx, 0);
}

// A damage of the values: what the check must say and which value it
// must point at.
struct value_damage {
  const char* name;
  bool interrupted;  // made on the interrupted file
  void (*apply)(pid_parts& p);
  const char* says;
  int token;  // index of the value the offset must point at, -1 to skip
};

size_t first_block(const pid_parts& p, int16_t size) {
  const size_t pass = pid_find(p, 'c', size, 3);
  return pass + 1;
}

// The interruption section begins after the value -1 and the control 0
// that follow the last block record of the interrupted pass.
size_t section(const pid_parts& p) {
  for (size_t k = p.tokens.size(); k-- > 1;)
    if (p.tokens[k].stream == 'c' && p.tokens[k].value == 0 && p.tokens[k - 1].stream == 'v' &&
        p.tokens[k - 1].value == -1)
      return k + 1;
  return 0;
}

// The first pair element of the list with the given index (0 = oldopl).
size_t list_element(const pid_parts& p, int list) {
  size_t k = section(p) + 4;
  for (int l = 0; l < list; ++l) {
    while (p.tokens[k].value != 0) k += 7;
    ++k;
  }
  return p.tokens[k].value == 0 ? std::string::npos : k;
}

int token_of_damage = -1;

const value_damage damages[] = {
    {"peak level above the image colors", false, [](pid_parts& p) { p.tokens[2].value = 4; },
     "peak level 4 not within 0 to 3", 2},
    {"negative peak level", false, [](pid_parts& p) { p.tokens[2].value = -1; }, "peak level -1 not within 0 to 3", 2},
    {"peak off the screen", false, [](pid_parts& p) { p.tokens[0].value = 320; }, "peak (320, ", 1},
    {"first block size halved", false, [](pid_parts& p) { p.tokens[3].value = 256; },
     "block size 256 where 512 belongs", 3},
    {"a pass left out", false,
     [](pid_parts& p) {
       const size_t a = pid_find(p, 'c', 64, 3), b = pid_find(p, 'c', 32, a);
       p.tokens.erase(p.tokens.begin() + static_cast<long>(a), p.tokens.begin() + static_cast<long>(b));
       token_of_damage = static_cast<int>(a);
     },
     "block size 32 where 64 belongs", -2},
    {"image ends early", false,
     [](pid_parts& p) {
       const size_t a = pid_find(p, 'c', 4, 3);
       p.tokens.erase(p.tokens.begin() + static_cast<long>(a), p.tokens.end() - 1);
       token_of_damage = static_cast<int>(a);
     },
     "image ends before the pass of block size 4", -2},
    {"a pass after the last", false,
     [](pid_parts& p) {
       p.tokens.insert(p.tokens.end() - 1, {{'c', 1, 1}, {'v', -1, 1}, {'c', -1, 1}});
       token_of_damage = static_cast<int>(p.tokens.size() - 4);
     },
     "block size 1 after the last pass", -2},
    {"block color the display lacks", false, [](pid_parts& p) { p.tokens[first_block(p, 512)].value = 4; },
     "block color 4 not within 0 to 3", -1},
    {"block beside the screen", false,
     [](pid_parts& p) {
       const size_t k = pid_find(p, 'v', 0, first_block(p, 16));
       p.tokens[k + 1].value = 320;
       token_of_damage = static_cast<int>(k + 2);
     },
     "block (320, ", -2},
    {"block below the screen", false,
     [](pid_parts& p) {
       const size_t k = first_block(p, 2);
       p.tokens[k + 2].value = 200;
       token_of_damage = static_cast<int>(k + 2);
     },
     ", 200) off the screen", -2},
    {"interrupted pass of block size 0", true, [](pid_parts& p) { p.tokens[3].value = 0; },
     "block size 0 where 512 belongs", 3},
    {"interrupted pass of block size 3", true, [](pid_parts& p) { p.tokens[3].value = 3; },
     "block size 3 where 512 belongs", 3},
    {"interrupted pass larger than the first", true, [](pid_parts& p) { p.tokens[3].value = 1024; },
     "block size 1024 where 512 belongs", 3},
    {"previous peak word in the first pass", true, [](pid_parts& p) { p.tokens[section(p)].value = 0; },
     "peak block word 0 is no block of size 1024 on the screen", -1},
    {"peak block word off the screen", true, [](pid_parts& p) { p.tokens[section(p) + 2].value = 512; },
     "peak block word 512 is no block of size 512 on the screen", -1},
    {"pair level above the image colors", true, [](pid_parts& p) { p.tokens[list_element(p, 1) + 3].value = 4; },
     "ucopl: levels 4 and", -1},
    {"pair ends two blocks apart", true,
     [](pid_parts& p) {
       const size_t e = list_element(p, 1);
       p.tokens[e + 4].value = static_cast<int16_t>(p.tokens[e + 1].value - 1024);
       p.tokens[e + 5].value = p.tokens[e + 2].value;
     },
     "are not neighbouring blocks", -1},
    {"pair ends diagonal", true,
     [](pid_parts& p) {
       const size_t e = list_element(p, 1);
       p.tokens[e + 4].value = static_cast<int16_t>(p.tokens[e + 1].value - 512);
       p.tokens[e + 5].value = static_cast<int16_t>(p.tokens[e + 2].value - 512);
     },
     "are not neighbouring blocks", -1},
    {"pair with a level beside the screen", true,
     [](pid_parts& p) {
       const size_t e = list_element(p, 1);
       p.tokens[e + 1].value = 0;
       p.tokens[e + 2].value = 0;
       p.tokens[e + 3].value = 3;
       p.tokens[e + 4].value = -512;
       p.tokens[e + 5].value = 0;
       p.tokens[e + 6].value = 2;
     },
     "ucopl: pair (0, 0)-(-512, 0) with a level beside the screen", -1},
    {"pair with both ends beside the screen", true,
     [](pid_parts& p) {
       const size_t e = list_element(p, 1);
       p.tokens[e + 1].value = -512;
       p.tokens[e + 2].value = 0;
       p.tokens[e + 4].value = -512;
       p.tokens[e + 5].value = 512;
     },
     "off the screen", -1},
    {"pair twice in a list", true,
     [](pid_parts& p) {
       const size_t e = list_element(p, 1);
       p.tokens.insert(p.tokens.begin() + static_cast<long>(e), p.tokens.begin() + static_cast<long>(e),
                       p.tokens.begin() + static_cast<long>(e + 7));
     },
     "ucopl: pair (", -1},
};

TEST_F(pid_check_test, DamagedValuesAreFoundWhereTheyLie) {
  const std::string whole = complete_image();
  // Stopped in the first pass once its seed has been refined: ucopl holds
  // pairs of block size 512.
  std::string part;
  for (long n = 2; n < 40; ++n) {
    part = stopped_at(n);
    const pid_summary s = check(part);
    if (s.pass_count == 1 && s.list_sizes[1] > 0 && s.list_sizes[0] == 0) break;
  }
  ASSERT_EQ(check(part).verdict, PID_SOUND);
  ASSERT_GT(check(part).list_sizes[1], 0);
  for (const value_damage& d : damages) {
    SCOPED_TRACE(d.name);
    for (bool rev1 : {true, false}) {
      pid_parts p = pid_split(d.interrupted ? part : whole);
      token_of_damage = -1;
      d.apply(p);
      const pid_summary s = check(pid_join(p, rev1));
      ASSERT_EQ(s.verdict, PID_DAMAGED) << (rev1 ? "rev. 1" : "older form");
      EXPECT_NE(std::string(s.damage).find(d.says), std::string::npos) << s.damage;
      const int token = d.token == -2 ? token_of_damage : d.token;
      if (token >= 0) {
        EXPECT_EQ(s.offset, pid_token_offset(p, static_cast<size_t>(token), rev1)) << s.damage;
      }
    }
  }
}

TEST_F(pid_check_test, OlderFormCoordinatesOffTheirGridAreFound) {
  // Only the older form can hold them: rev. 1 writes block units. Copying
  // such a file would otherwise end the program ("not resolution multiple").
  pid_parts p = pid_split(stopped_at(700));
  size_t k = pid_find(p, 'c', 8, 3);
  ASSERT_NE(k, std::string::npos);
  while (p.tokens[k].stream != 'x') ++k;
  p.tokens[k].value = static_cast<int16_t>(p.tokens[k].value + 3);
  const pid_summary s = check(pid_join(p, false));
  EXPECT_EQ(s.verdict, PID_DAMAGED);
  EXPECT_NE(std::string(s.damage).find("off the grid of block size 8"), std::string::npos) << s.damage;
  EXPECT_EQ(s.offset, pid_token_offset(p, k + 1, false));
}

TEST_F(pid_check_test, EveryCutOfAFileIsFound) {
  for (const std::string& file : {complete_image(), stopped_at(900)}) {
    const std::string older = pid_join(pid_split(file), false);
    for (const std::string& form : {file, older})
      for (size_t n = 0; n < form.size(); ++n) {
        const pid_summary s = check(form.substr(0, n));
        ASSERT_NE(s.verdict, PID_SOUND) << "cut at " << n << " of " << form.size();
        if (n > 50) {
          ASSERT_EQ(s.verdict, PID_DAMAGED) << n;
        }
      }
  }
}

TEST_F(pid_check_test, DamagedTextIsFound) {
  const std::string whole = complete_image();
  const size_t start = whole.find("\r\n") + 2;
  // The lines of the parameter block, each with its offset.
  std::vector<size_t> line_at;
  for (size_t at = start, k = 0; k < 22; ++k) {
    line_at.push_back(at);
    at = whole.find("\r\n", at) + 2;
  }
  auto with_line = [&](int line, const std::string& text) {
    const size_t a = line_at[static_cast<size_t>(line - 1)];
    return whole.substr(0, a) + text + whole.substr(whole.find("\r\n", a));
  };
  struct row {
    int line;
    const char* text;
    pid_verdict verdict;
    const char* says;
    int at_line;  // the line the offset points at, 0 to skip
  } rows[] = {
      {6, "x", PID_DAMAGED, "parameter line 6 is not a number", 6},
      {11, "", PID_DAMAGED, "parameter line 11 is not a number", 11},
      {12, "-2.25", PID_DAMAGED, "impossible x range", 11},
      {14, "1", PID_DAMAGED, "image colors 1 not within 2 to 16", 14},
      {14, "17", PID_DAMAGED, "image colors 17 not within 2 to 16", 14},
      {14, "3", PID_DAMAGED, "no ^Z word after the warning line", 0},
      {14, "5", PID_DAMAGED, "parameter line 22 is not a number", 22},
      {17, "4", PID_DAMAGED, "color 4 of level 1 not within 0 to 3", 17},
      {15, "-1", PID_DAMAGED, "color -1 of level 0 not within 0 to 3", 15},
      {2, "640", PID_OTHER_DISPLAY, "", 0},
      {4, "0.4843", PID_OTHER_DISPLAY, "", 0},
      {13, "1e39", PID_DAMAGED, "parameter line 13 is not a number", 13},
      // A load goes on with the values as its copy writes them, six
      // decimals at most: what they then say is what counts.
      {12, "-2.2499999", PID_DAMAGED, "impossible x range", 11},
      {4, "0.83330004", PID_SOUND, "", 0},
      {14, "3.9999999", PID_SOUND, "", 0},
      {14, "1.9999999", PID_DAMAGED, "no ^Z word after the warning line", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.line) + " " + r.text);
    const pid_summary s = check(with_line(r.line, r.text));
    ASSERT_EQ(s.verdict, r.verdict) << s.damage;
    EXPECT_NE(std::string(s.damage).find(r.says), std::string::npos) << s.damage;
    if (r.at_line > 0) {
      EXPECT_EQ(s.offset, static_cast<long>(line_at[static_cast<size_t>(r.at_line - 1)])) << s.damage;
    }
  }
  EXPECT_EQ(check("").verdict, PID_NOT_PID);
  EXPECT_EQ(check("KORVITUS FILE FORMAT REV. 1 .\r\n").verdict, PID_NOT_PID);
  in_name = "NONE.PID";
  pid_summary s;
  pid_check(limits(), s);
  EXPECT_EQ(s.verdict, PID_UNREADABLE);
}

TEST_F(pid_check_test, FilesOfTheOtherDisplay) {
  const std::string z100 = complete_image(MACHINE_Z100);
  EXPECT_EQ(check(z100).verdict, PID_SOUND);
  const std::string pc = complete_image(MACHINE_PC);
  EXPECT_EQ(check(z100).verdict, PID_OTHER_DISPLAY);
  power_on("", MACHINE_Z100);
  EXPECT_EQ(check(pc).verdict, PID_OTHER_DISPLAY);
}

// Loads through the load flow; the transcript of the load.
struct load_test : pid_check_test {};

TEST_F(load_test, DamagedFileIsRefusedBeforeAnythingIsDrawn) {
  pid_parts p = pid_split(stopped_at(5));
  p.tokens[3].value = 0;  // the pass whose block size 0 would never end
  const std::string damaged = pid_join(p, true);
  write_file(path("DEFAULT.PID"), damaged);
  power_on("");
  EXPECT_EQ(resume("k"), 0);  // the alert takes the key; back to the menu
  const pid_summary s = check(damaged);
  EXPECT_NE(headless_transcript().find("\r\nfile damaged at byte " + std::to_string(s.offset) + ": " + s.damage +
                                       "\x07\r\nTYPE ANY KEY TO CONTINUE:"),
            std::string::npos)
      << headless_transcript();
  EXPECT_STREQ(s.damage, "block size 0 where 512 belongs");
  EXPECT_EQ(headless_transcript().find("Loading setup data"), std::string::npos);
  EXPECT_EQ(read_file(path("DEFAULT.PID")), damaged);
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  EXPECT_EQ(load_mode, 0);
  EXPECT_EQ(save_mode, 0);
}

TEST_F(load_test, SoundFilesLoadAsBefore) {
  // Complete: redrawn, file unchanged, copy gone.
  const std::string whole = complete_image();
  screen_image made;
  screen_capture(made);
  power_on("");
  EXPECT_EQ(resume(""), 0);
  EXPECT_EQ(pid(), whole);
  screen_image shown;
  screen_capture(shown);
  EXPECT_EQ(shown.pixels, made.pixels);
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  // Interrupted: resumed to the same complete file.
  stopped_at(1234);
  power_on("");
  EXPECT_EQ(resume(""), 0);
  EXPECT_EQ(pid(), whole);
}

}  // namespace
