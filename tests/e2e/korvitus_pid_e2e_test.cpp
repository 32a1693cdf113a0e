// build/korvitus-pid on files the program wrote: complete and interrupted
// images of both machines, older-form files made from them, and damaged
// files; render against the screen the program showed, convert against the
// rev. 1 file the program wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/pid_check.h"
#include "frontend/headless.h"
#include "gif_reader.h"
#include "machine/machine.h"
#include "pid_tokens.h"
#include "testkit.h"

namespace {

struct korvitus_pid : ::testing::Test {
  static inline std::string made;  // the program's files, made once
  std::string dir;

  static std::string in_made(const std::string& name) { return made + "/" + name; }

  // The program makes the files every test reads: a complete and an
  // interrupted image on each machine, with the screens it showed.
  static void SetUpTestSuite() {
    made = make_temp_dir();
    for (const char* machine : {"pc", "z100"}) {
      const std::string m = machine;
      const std::string d = made + "/" + m;
      std::filesystem::create_directory(d);
      install_default_cfg(d, m);
      const std::map<std::string, std::string> env = {{"KORVITUS_MACHINE", m}};
      run_result r = run_korvitus(d, " C\\rE{screen " + d + "/whole.png}EE", env);
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string r0_stats = r.stats;
      const long polls = stat_value(r.stats, "queries");
      r = run_korvitus(d, " Cpart\\rE{poll " + std::to_string(polls / 2) + "}EE", env);
      ASSERT_EQ(r.code, 0) << r.err;
      std::filesystem::rename(d + "/DEFAULT.PID", made + "/" + m + "-whole.pid");
      std::filesystem::rename(d + "/PART.PID", made + "/" + m + "-part.pid");
      std::filesystem::rename(d + "/whole.png", made + "/" + m + "-whole.png");
      write_file(made + "/" + m + "-whole.stats", r0_stats);
      // The older form of each, with plain 16-bit values after the ^Z word.
      for (const char* kind : {"-whole", "-part"})
        write_file(made + "/" + m + kind + "-older.pid",
                   pid_join(pid_split(read_file(made + "/" + m + kind + ".pid")), false));
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(made); }

  void SetUp() override { dir = make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  run_result tool(const std::vector<std::string>& args) const {
    return run_program(build_program("korvitus-pid"), args, dir);
  }
};

TEST_F(korvitus_pid, Usage) {
  const run_result help = tool({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* sub : {"info", "check", "render", "convert"}) EXPECT_NE(help.out.find(sub), std::string::npos);
  const run_result version = tool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "korvitus-pid 1.0\n");
  struct row {
    std::vector<std::string> args;
  } rows[] = {{{}},
              {{"bogus"}},
              {{"check"}},
              {{"render", "x.pid"}},
              {{"convert", "-o", "y.pid"}},
              {{"info", "--nope", "x.pid"}},
              {{"render", "a.pid", "b.pid", "-o", "c.png"}}};
  for (const row& r : rows) {
    const run_result u = tool(r.args);
    EXPECT_EQ(u.code, 2) << testing::PrintToString(r.args);
    EXPECT_EQ(u.out, "");
    EXPECT_NE(u.err, "");
  }
}

TEST_F(korvitus_pid, InfoOfTheProgramsFiles) {
  run_result r = tool({"info", in_made("pc-whole.pid"), in_made("z100-part.pid"), in_made("pc-part-older.pid")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* text :
       {"pc-whole.pid:\n  form: rev. 1\n  machine: pc (IBM PC CGA OR EQUIVALENT, 320 x 200, 4 colors)\n",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over two lines
        "  view: -2.375 <= x <= 0.875, -1.21875 <= y <= 1.21884751 (derived)\n  image colors: 9\n"
        "  level colors: 0 1 2 3 1 2 3 1 0\n  contours: 4 5 6 8 11 16 28 150\n  max_iter: 150\n",
        "  pass 1: block size 512, 0 block records\n", "  pass 10: block size 1, ", "  image: complete\n",
        "z100-part.pid:\n  form: rev. 1\n  machine: z100 (ZDS Z-100 WITH COLOR, 640 x 225, 8 colors)\n",
        "  pass 1: block size 1024,", "  image: interrupted in pass ", "  lists: oldopl ",
        "pc-part-older.pid:\n  form: older form (plain 16-bit words)\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

  r = tool({"info", "--json", in_made("pc-whole.pid"), in_made("pc-part.pid")});
  EXPECT_EQ(r.code, 0);
  const size_t line = r.out.find('\n');
  ASSERT_NE(line, std::string::npos);
  const std::string whole = r.out.substr(0, line), part = r.out.substr(line + 1);
  EXPECT_EQ(whole.front(), '{');
  EXPECT_EQ(whole.back(), '}');
  for (const char* text : {"\"status\":\"complete\"", "\"form\":\"rev. 1\"", "\"machine\":\"pc\"", "\"image_colors\":9",
                           "\"max_iter\":150", "\"level_colors\":[0,1,2,3,1,2,3,1,0]",
                           "{\"block_size\":512,\"blocks\":0}", "\"y_max\":1.2188475", "\"trailing_bytes\":0"})
    EXPECT_NE(whole.find(text), std::string::npos) << text << "\n" << whole;
  EXPECT_EQ(whole.find("interrupted"), std::string::npos);
  for (const char* text : {"\"status\":\"interrupted\"", "\"interrupted\":{\"pass\":", "\"lists\":{\"oldopl\":"})
    EXPECT_NE(part.find(text), std::string::npos) << text << "\n" << part;
  EXPECT_EQ(part.back(), '\n');
}

TEST_F(korvitus_pid, CheckFindsDamage) {
  const std::string whole = read_file(in_made("pc-whole.pid"));
  const std::string part = read_file(in_made("pc-part.pid"));
  run_result r = tool({"check", in_made("pc-whole.pid"), in_made("pc-part.pid"), in_made("z100-part-older.pid")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, in_made("pc-whole.pid") + ": ok\n" + in_made("pc-part.pid") + ": ok\n" +
                       in_made("z100-part-older.pid") + ": ok\n");

  write_file(dir + "/cut.pid", part.substr(0, part.size() - 3));
  std::string flipped = whole;
  const size_t eof = whole.find("->\r\n\x1a") + 4;
  flipped[eof] = static_cast<char>(flipped[eof] ^ 0xFF);
  write_file(dir + "/flipped.pid", flipped);
  write_file(dir + "/header.pid", "X" + whole.substr(1));
  r = tool({"check", "cut.pid", "flipped.pid", "header.pid", in_made("pc-whole.pid")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "cut.pid: damaged at byte " + std::to_string(part.size() - 3) + ": file ends early\n" +
                       "flipped.pid: damaged at byte " + std::to_string(eof) + ": no ^Z word after the warning line\n" +
                       "header.pid: not a picture data file (header line refused)\n" + in_made("pc-whole.pid") +
                       ": ok\n");

  // The configuration file has the same header and no picture.
  r = tool({"check", source_path("config/pc/KORVITUS.CFG")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, source_path("config/pc/KORVITUS.CFG") +
                       ": damaged at byte 164: nothing after the parameter block (as in KORVITUS.CFG)\n");

  // Missing and unreadable files are refused on standard error.
  std::filesystem::create_directory(dir + "/adir");
  r = tool({"check", "nothere.pid", "adir"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("korvitus-pid: nothere.pid: cannot read: No such file or directory\n"), std::string::npos);
  EXPECT_NE(r.err.find("korvitus-pid: adir: cannot read: is a directory\n"), std::string::npos);
}

// Flipped bytes all over an interrupted file: the tool says what the
// program's own check says, byte for byte.
TEST_F(korvitus_pid, CheckAgreesWithTheLoadsCheckOnFlippedBytes) {
  const std::string part = read_file(in_made("pc-part.pid"));
  headless_begin("");
  machine_power_on(MACHINE_PC, nullptr);
  std::vector<std::string> names;
  std::string expected;
  int damaged = 0;
  for (size_t at = 7, k = 0; at < part.size(); at += 1 + (at * 7919) % 97, ++k) {
    std::string f = part;
    f[at] = static_cast<char>(f[at] ^ (1 << (k % 8)));
    const std::string name = "f" + std::to_string(at) + ".pid";
    write_file(dir + "/" + name, f);
    names.push_back(name);
    // The in-process check against the PC display.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    in_name = name.c_str();
    pid_summary s;
    pid_check({4, 320, 200, 0.8333f, 32766}, s);
    std::filesystem::current_path(home);
    std::string says = "ok";
    if (s.verdict == PID_DAMAGED) says = "damaged at byte " + std::to_string(s.offset) + ": " + s.damage;
    if (s.verdict == PID_NOT_PID) says = "not a picture data file (header line refused)";
    if (s.verdict == PID_OTHER_DISPLAY) says = "(other display)";
    if (s.verdict != PID_SOUND) ++damaged;
    expected += name + ": " + says + "\n";
  }
  std::vector<std::string> args = {"check"};
  args.insert(args.end(), names.begin(), names.end());
  const run_result r = tool(args);
  EXPECT_EQ(r.code, damaged > 0 ? 1 : 0);
  // The tool names the display for a file whose hardware lines are unknown.
  std::string out = r.out;
  for (size_t p; (p = out.find("made for no known display")) != std::string::npos;)
    out.replace(p, out.find('\n', p) - p, "(other display)");
  EXPECT_EQ(out, expected);
  EXPECT_GT(damaged, static_cast<int>(names.size()) / 2);
}

TEST_F(korvitus_pid, RenderIsTheProgramsScreen) {
  for (const char* m : {"pc", "z100"}) {
    const std::string machine = m;
    for (const std::string& file : {machine + "-whole.pid", machine + "-whole-older.pid"}) {
      const run_result r = tool({"render", in_made(file), "-o", "out.png"});
      ASSERT_EQ(r.code, 0) << r.err;
      screen_image shown, rendered;
      ASSERT_TRUE(load_png(in_made(machine + "-whole.png"), shown));
      ASSERT_TRUE(load_png(dir + "/out.png", rendered));
      EXPECT_EQ(rendered.width, shown.width) << file;
      EXPECT_EQ(rendered.height, shown.height) << file;
      EXPECT_EQ(rendered.pixels, shown.pixels) << file;
      EXPECT_EQ(rendered.palette, shown.palette) << file;
    }
    // At the 4:3 shape every row is a row of the picture.
    const run_result r = tool({"render", "--aspect", in_made(machine + "-whole.pid"), "-o", dir + "/wide.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    screen_image shown, wide;
    ASSERT_TRUE(load_png(in_made(machine + "-whole.png"), shown));
    ASSERT_TRUE(load_png(dir + "/wide.png", wide));
    EXPECT_EQ(wide.width, shown.width);
    EXPECT_EQ(wide.height, shown.width * 3 / 4);
    for (int y = 0; y < wide.height; ++y) {
      const int from = y * shown.height / wide.height;
      ASSERT_TRUE(std::equal(wide.pixels.begin() + y * wide.width, wide.pixels.begin() + (y + 1) * wide.width,
                             shown.pixels.begin() + from * shown.width))
          << machine << " row " << y;
    }
  }
}

TEST_F(korvitus_pid, RenderOfAnInterruptedFileShowsWhatItHolds) {
  // What the program showed when it was stopped is what a load replays:
  // the resumed image, stopped at once, left the same screen.
  const std::string d = dir + "/run";
  std::filesystem::create_directory(d);
  install_default_cfg(d);
  std::filesystem::copy_file(in_made("pc-part.pid"), d + "/PART.PID");
  // Load, and a key at the first poll of the resumed computation; the view
  // menu then shows its bar over the top 20 rows.
  const run_result info = tool({"info", "--json", in_made("pc-part.pid")});
  long polls = 0;
  for (size_t p = 0; (p = info.out.find("\"blocks\":", p)) != std::string::npos; p += 9)
    polls += std::stol(info.out.substr(p + 9)) + 1;
  const run_result load =
      run_korvitus(d, " Lpart\\r{poll " + std::to_string(polls + 1) + "}\\x01{screen " + d + "/stopped.png}EE");
  EXPECT_EQ(load.code, 0) << load.err;
  const run_result r = tool({"render", in_made("pc-part.pid"), "-o", "out.png"});
  ASSERT_EQ(r.code, 0) << r.err;
  screen_image shown, rendered;
  ASSERT_TRUE(load_png(d + "/stopped.png", shown));
  ASSERT_TRUE(load_png(dir + "/out.png", rendered));
  ASSERT_EQ(rendered.pixels.size(), shown.pixels.size());
  const size_t below_bar = 20 * static_cast<size_t>(shown.width);
  EXPECT_TRUE(std::equal(rendered.pixels.begin() + static_cast<long>(below_bar), rendered.pixels.end(),
                         shown.pixels.begin() + static_cast<long>(below_bar)));
  // Stopped at once, the resumed image wrote the same file again.
  EXPECT_EQ(read_file(d + "/PART.PID"), read_file(in_made("pc-part.pid")));
}

// A file cut short or damaged (the leftover of a crash): --partial draws
// the records before the damage, which is what a load of the whole file
// shows when it is stopped right there.
TEST_F(korvitus_pid, RenderPartialDrawsUpToTheDamage) {
  const std::string whole = read_file(in_made("pc-whole.pid"));
  const size_t binary = whole.find("->\r\n\x1a") + 6;
  struct row {
    std::string name;
    size_t cut;
    bool flip;  // bytes changed there instead of the file cut (records read
                // before the damage shows may be changed too: drawn, not compared)
  } rows[] = {{"early", binary + 40, false},
              {"half", binary + (whole.size() - binary) / 2, false},
              {"late", whole.size() - 50, false},
              {"flipped", binary + (whole.size() - binary) * 3 / 4, true}};
  const std::string d = dir + "/run";
  std::filesystem::create_directory(d);
  install_default_cfg(d);
  std::filesystem::copy_file(in_made("pc-whole.pid"), d + "/WHOLE.PID");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string damaged = whole.substr(0, r.cut);
    if (r.flip) {
      damaged = whole;
      for (size_t k = r.cut; k < r.cut + 8; k++) damaged[k] = static_cast<char>(damaged[k] ^ 0x5A);
    }
    write_file(dir + "/" + r.name + ".pid", damaged);
    run_result plain = tool({"render", r.name + ".pid", "-o", r.name + ".png"});
    EXPECT_EQ(plain.code, 1);
    EXPECT_FALSE(file_exists(dir + "/" + r.name + ".png"));
    const run_result partial = tool({"render", "--partial", r.name + ".pid", "-o", r.name + ".png"});
    ASSERT_EQ(partial.code, 0) << partial.err;
    EXPECT_NE(partial.err.find(r.name + ".pid: damaged at byte "), std::string::npos) << partial.err;
    EXPECT_NE(partial.err.find("; drawn up to there\n"), std::string::npos) << partial.err;
    if (r.flip) continue;
    // The records read before the damage, pass by pass, and the load of
    // the whole file stopped at the poll before the next one.
    const run_result info = tool({"info", "--json", r.name + ".pid"});
    long polls = 1;
    for (size_t p = 0; (p = info.out.find("\"blocks\":", p)) != std::string::npos; p += 9)
      polls += std::stol(info.out.substr(p + 9)) + 1;
    polls -= 1;  // the last pass has no end
    const run_result load =
        run_korvitus(d, " Lwhole\\r{poll " + std::to_string(polls) + "}\x01{screen " + d + "/stopped.png}EE");
    ASSERT_EQ(load.code, 0) << load.err;
    screen_image shown, drawn;
    ASSERT_TRUE(load_png(d + "/stopped.png", shown));
    ASSERT_TRUE(load_png(dir + "/" + r.name + ".png", drawn));
    ASSERT_EQ(drawn.pixels.size(), shown.pixels.size());
    const size_t below_bar = 20 * static_cast<size_t>(shown.width);
    EXPECT_TRUE(std::equal(drawn.pixels.begin() + static_cast<long>(below_bar), drawn.pixels.end(),
                           shown.pixels.begin() + static_cast<long>(below_bar)));
  }
  // Damage in the text part leaves nothing to draw.
  write_file(dir + "/text.pid", whole.substr(0, binary - 20));
  const run_result r = tool({"render", "--partial", "text.pid", "-o", "text.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("text.pid: damaged at byte "), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir + "/text.png"));
}

TEST_F(korvitus_pid, ConvertRewritesTheOlderForm) {
  for (const char* m : {"pc", "z100"})
    for (const char* kind : {"-whole", "-part"}) {
      const std::string rev1 = std::string(m) + kind + ".pid", older = std::string(m) + kind + "-older.pid";
      ASSERT_NE(read_file(in_made(older)), read_file(in_made(rev1)));
      run_result r = tool({"convert", in_made(older), "-o", "new.pid", "--force"});
      ASSERT_EQ(r.code, 0) << older << r.err;
      EXPECT_EQ(read_file(dir + "/new.pid"), read_file(in_made(rev1))) << older;
      r = tool({"convert", in_made(rev1), "-o", dir + "/copy.pid", "--force"});
      ASSERT_EQ(r.code, 0) << rev1 << r.err;
      EXPECT_EQ(read_file(dir + "/copy.pid"), read_file(in_made(rev1))) << rev1;
    }
  // The output is written only for a sound file.
  const std::string whole = read_file(in_made("pc-whole-older.pid"));
  write_file(dir + "/cut.pid", whole.substr(0, whole.size() / 2));
  write_file(dir + "/keep.pid", "old");
  const run_result r = tool({"convert", "cut.pid", "-o", "keep.pid"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("korvitus-pid: cut.pid: damaged at byte "), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir + "/keep.pid"), "old");
  EXPECT_EQ(tool({"render", "cut.pid", "-o", "cut.png"}).code, 1);
  EXPECT_FALSE(file_exists(dir + "/cut.png"));
  EXPECT_EQ(tool({"info", "cut.pid"}).code, 1);
}

// The block records of each pass of a file, as info --json counts them.
std::vector<long> records_per_pass(const std::string& info_json) {
  std::vector<long> n;
  const nlohmann::json info = nlohmann::json::parse(info_json);
  for (const auto& p : info["passes"]) n.push_back(p["blocks"].get<long>());
  return n;
}

// record: the cleared screen, then a frame after every N block records and
// at each pass's end, which stays three frames' time; the last frame is
// the picture render draws, for files of both machines, complete,
// interrupted and of the older form.
TEST_F(korvitus_pid, RecordReplaysTheDrawing) {
  for (const char* m : {"pc", "z100"})
    for (const char* kind : {"-whole", "-part", "-part-older"}) {
      const std::string file = std::string(m) + kind + ".pid";
      SCOPED_TRACE(file);
      const run_result info = tool({"info", "--json", in_made(file)});
      const std::vector<long> records = records_per_pass(info.out);
      ASSERT_FALSE(records.empty()) << info.out << info.err;
      ASSERT_EQ(tool({"render", in_made(file), "-o", "drawn.png"}).code, 0);
      screen_image drawn;
      ASSERT_TRUE(load_png(dir + "/drawn.png", drawn));
      for (const long per : {50L, 7L, 1000000L}) {
        SCOPED_TRACE(per);
        const run_result r =
            tool({"record", in_made(file), "-o", "drawing.gif", "--blocks", std::to_string(per), "--scale", "1"});
        ASSERT_EQ(r.code, 0) << r.err;
        const gif_movie g = read_gif(dir + "/drawing.gif");
        ASSERT_TRUE(g.ok) << g.error;
        size_t frames = 1;
        for (const long n : records) frames += static_cast<size_t>((n + per - 1) / per);
        EXPECT_EQ(g.shown.size(), frames);
        EXPECT_EQ(g.width, drawn.width);
        EXPECT_EQ(g.shown.back(), scaled_colours(drawn, drawn.width, drawn.height));
        EXPECT_EQ(g.delays.back(), 200);
      }
    }
  // At the 4:3 shape, as the program's recordings are.
  ASSERT_EQ(tool({"record", in_made("pc-whole.pid"), "-o", "wide.gif", "--fps", "25"}).code, 0);
  const gif_movie g = read_gif(dir + "/wide.gif");
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.width, 640);
  EXPECT_EQ(g.height, 480);
  // Frames of 1/25 s, and the end of a pass three of them.
  EXPECT_EQ(*std::min_element(g.delays.begin(), g.delays.end()), 4);
  EXPECT_NE(std::find(g.delays.begin(), g.delays.end(), 12), g.delays.end());
  screen_image shown;
  ASSERT_TRUE(load_png(in_made("pc-whole.png"), shown));
  EXPECT_EQ(g.shown.back(), scaled_colours(shown, 640, 480));
}

struct xray_summary {
  nlohmann::json j;
  screen_image png;
};

// xray of the program's default picture: the points and iterations are the
// program's own counters for that image; every pixel evaluated in a pass
// lies on that pass's grid; the summary's totals add up.
TEST_F(korvitus_pid, XrayOfTheDefaultPicture) {
  for (const char* m : {"pc", "z100"}) {
    const std::string machine = m;
    SCOPED_TRACE(machine);
    const run_result r = tool({"xray", in_made(machine + "-whole.pid"), "-o", "xray.png", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    const std::string stats = read_file(in_made(machine + "-whole.stats"));
    EXPECT_EQ(j["total"]["points"].get<long long>(), stat_value(stats, "points"));
    EXPECT_EQ(j["total"]["iterations"].get<long long>(), stat_value(stats, "iterations"));
    EXPECT_EQ(j["image"], "complete");
    const int width = j["width"], height = j["height"];
    long long blocks = 0, points = j["peak_search"]["points"], iterations = j["peak_search"]["iterations"],
              pixels = j["filled_pixels"];
    std::vector<int> sizes;
    for (const auto& p : j["passes"]) {
      blocks += p["blocks"].get<long long>();
      points += p["points"].get<long long>();
      iterations += p["iterations"].get<long long>();
      pixels += p["pixels"].get<long long>();
      sizes.push_back(p["block_size"]);
    }
    EXPECT_EQ(blocks, j["total"]["blocks"].get<long long>());
    EXPECT_EQ(points, j["total"]["points"].get<long long>());
    EXPECT_EQ(iterations, j["total"]["iterations"].get<long long>());
    EXPECT_EQ(pixels, static_cast<long long>(width) * height);
    EXPECT_EQ(j["every_pixel"]["points"].get<long long>(), static_cast<long long>(width) * height);
    EXPECT_LT(j["total"]["iterations"].get<long long>(), j["every_pixel"]["iterations"].get<long long>());
    ASSERT_EQ(sizes.front(), machine == "pc" ? 512 : 1024);
    ASSERT_EQ(sizes.back(), 1);

    // The PNG at the emulated resolution and a legend below: the picture's
    // colours (pale) first, then one shade for each pass.
    screen_image x, shown;
    ASSERT_TRUE(load_png(dir + "/xray.png", x));
    ASSERT_TRUE(load_png(in_made(machine + "-whole.png"), shown));
    ASSERT_EQ(x.width, width);
    ASSERT_GT(x.height, height);
    const int colours = static_cast<int>(shown.palette.size());
    std::vector<long long> seen(sizes.size(), 0);
    long long pale = 0, off_grid = 0, not_the_picture = 0;
    for (int y = 0; y < height; ++y)
      for (int px = 0; px < width; ++px) {
        const int c = x.pixels[static_cast<size_t>(y) * width + px];
        if (c < colours) {
          ++pale;
          not_the_picture += c != shown.pixels[static_cast<size_t>(y) * width + px];
          continue;
        }
        const size_t k = static_cast<size_t>(c - colours);
        ASSERT_LT(k, sizes.size());
        ++seen[k];
        off_grid += px % sizes[k] != 0 || y % sizes[k] != 0;
      }
    EXPECT_EQ(off_grid, 0);
    EXPECT_EQ(not_the_picture, 0);
    EXPECT_EQ(pale, j["filled_pixels"].get<long long>());
    for (size_t k = 0; k < sizes.size(); ++k) EXPECT_EQ(seen[k], j["passes"][k]["pixels"].get<long long>()) << k;
    // It carries the file, as the other PNGs of a picture do.
    ASSERT_EQ(tool({"extract", "xray.png", "-o", machine + ".pid"}).code, 0);
    EXPECT_EQ(read_file(dir + "/" + machine + ".pid"), read_file(in_made(machine + "-whole.pid")));
  }
}

// An interrupted file is computed as far as its records go; its summary in
// words says so, and the work is less than the whole picture's.
TEST_F(korvitus_pid, XrayOfAnInterruptedFile) {
  const run_result part = tool({"xray", in_made("pc-part.pid"), "-o", "part.png", "--json"});
  ASSERT_EQ(part.code, 0) << part.err;
  const run_result whole = tool({"xray", in_made("pc-whole.pid"), "-o", "whole.png", "--json"});
  ASSERT_EQ(whole.code, 0) << whole.err;
  const nlohmann::json p = nlohmann::json::parse(part.out), w = nlohmann::json::parse(whole.out);
  EXPECT_EQ(p["image"], "interrupted");
  EXPECT_LT(p["total"]["points"].get<long long>(), w["total"]["points"].get<long long>());
  const run_result words = tool({"xray", in_made("pc-part.pid"), "-o", "part.png"});
  EXPECT_NE(words.out.find("interrupted in pass"), std::string::npos) << words.out;
  EXPECT_NE(words.out.find("the tracing saved"), std::string::npos) << words.out;
}

// A file whose records do not draw what its parameters compute (a block's
// colour changed: still a sound file) is refused, and nothing is written.
TEST_F(korvitus_pid, XrayRefusesAPictureItCannotMakeAgain) {
  pid_parts parts = pid_split(read_file(in_made("pc-whole.pid")));
  size_t last_value = 0;
  for (size_t k = 0; k + 1 < parts.tokens.size(); ++k)
    if (parts.tokens[k].stream == 'v' && parts.tokens[k].value >= 0 && parts.tokens[k + 1].stream == 'x')
      last_value = k;
  ASSERT_GT(last_value, 0u);
  parts.tokens[last_value].value = static_cast<int16_t>((parts.tokens[last_value].value + 1) % 4);
  write_file(dir + "/odd.pid", pid_join(parts, true));
  ASSERT_EQ(tool({"check", "odd.pid"}).code, 0);
  const run_result r = tool({"xray", "odd.pid", "-o", "odd.png"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not the one the file draws"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir + "/odd.png"));
}

}  // namespace
