// The PNGs of pictures: what {screen}, KORVITUS_SCREEN and korvitus-pid
// render write besides the pixels (text chunks, pHYs, the picture data file
// in kpID), read back chunk by chunk and with libpng; the file they carry
// given back by the tool and drawn again by the program; PNGs that are not
// KORVITUS's, cut short or altered, refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/png_file.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// The check sum of PNG chunks (CRC-32, reflected, polynomial 0xEDB88320).
uint32_t crc32_of(const char* data, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t k = 0; k < n; k++) {
    c ^= static_cast<uint8_t>(data[k]);
    for (int b = 0; b < 8; b++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return c ^ 0xFFFFFFFFu;
}

// The chunks of a PNG as they stand in the file.
struct chunk {
  std::string type, data;
  size_t offset;  // of its length field
  bool crc_ok;
};

std::vector<chunk> chunks_of(const std::string& png) {
  std::vector<chunk> out;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return out;
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
  };
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = word(at);
    if (at + 12 + n > png.size()) break;
    chunk c{png.substr(at + 4, 4), png.substr(at + 8, n), at, false};
    const uint32_t crc = crc32_of(png.data() + at + 4, n + 4);
    c.crc_ok = crc == word(at + 8 + n);
    out.push_back(c);
    at += 12 + n;
  }
  return out;
}

struct png_facts_read {
  std::vector<std::string> order;           // chunk types in file order
  std::map<std::string, std::string> text;  // tEXt keyword -> text
  uint32_t ppu_x = 0, ppu_y = 0;
  int unit = -1;
  bool has_file = false;
  std::string file;
  bool crcs_ok = true;
};

// Read from the bytes, and the same read back with libpng.
png_facts_read facts_of(const std::string& path) {
  png_facts_read f;
  const std::string bytes = read_file(path);
  for (const chunk& c : chunks_of(bytes)) {
    if (f.order.empty() || f.order.back() != c.type) f.order.push_back(c.type);
    f.crcs_ok = f.crcs_ok && c.crc_ok;
    if (c.type == "tEXt") {
      const size_t nul = c.data.find('\0');
      f.text[c.data.substr(0, nul)] = c.data.substr(nul + 1);
    } else if (c.type == "pHYs" && c.data.size() == 9) {
      auto word = [&](int at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(c.data[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(c.data[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(c.data[at + 2])) << 8 | static_cast<uint8_t>(c.data[at + 3]);
      };
      f.ppu_x = word(0);
      f.ppu_y = word(4);
      f.unit = static_cast<uint8_t>(c.data[8]);
    } else if (c.type == "kpID") {
      f.has_file = true;
      f.file = c.data;
    }
  }
  png_contents by_libpng;
  std::string why;
  EXPECT_TRUE(png_decode(bytes, by_libpng, why, false, false)) << path << ": " << why;
  std::map<std::string, std::string> text;
  for (const png_text_entry& t : by_libpng.extras.text) text[t.keyword] = t.text;
  EXPECT_EQ(text, f.text) << path;
  EXPECT_EQ(by_libpng.extras.aspect_x, f.ppu_x) << path;
  EXPECT_EQ(by_libpng.extras.aspect_y, f.ppu_y) << path;
  EXPECT_EQ(by_libpng.extras.has_file, f.has_file) << path;
  EXPECT_TRUE(by_libpng.extras.file == f.file) << path;
  return f;
}

// The byte of a chunk, changed, and its check sum made to fit or not.
std::string altered(const std::string& png, const std::string& type, size_t at, bool fix_crc) {
  std::string out = png;
  for (const chunk& c : chunks_of(png)) {
    if (c.type != type) continue;
    out[c.offset + 8 + at] = static_cast<char>(out[c.offset + 8 + at] ^ 0x10);
    if (fix_crc) {
      const uint32_t crc = crc32_of(out.data() + c.offset + 4, c.data.size() + 4);
      for (int k = 0; k < 4; k++) out[c.offset + 8 + c.data.size() + k] = static_cast<char>(crc >> (24 - 8 * k));
    }
    break;
  }
  return out;
}

// A PNG of another program: 24-bit colour, no text.
void write_rgb_png(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, 4, 3, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(12, 200);
  for (int y = 0; y < 3; y++) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct picture_png : ::testing::Test {
  static inline std::string made;
  std::string dir;

  // A complete and an interrupted picture on each machine, with the
  // screen the view menu shows ({screen}) and the one the program ends
  // with (KORVITUS_SCREEN, at the main menu's text).
  static void SetUpTestSuite() {
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    made = make_temp_dir();
    for (const char* m : {"pc", "z100"}) {
      const std::string d = made + "/" + m;
      fs::create_directory(d);
      install_default_cfg(d, m);
      const std::map<std::string, std::string> env = {{"KORVITUS_MACHINE", m}};
      run_result r = run_korvitus(d, " C\\rE{screen " + d + "/whole.png}EE", env);
      ASSERT_EQ(r.code, 0) << r.err;
      fs::rename(r.screen_path, d + "/end.png");
      const long polls = stat_value(r.stats, "queries");
      r = run_korvitus(d, " Cpart\\rE{poll " + std::to_string(polls / 2) + "}V{screen " + d + "/part.png}EE", env);
      ASSERT_EQ(r.code, 0) << r.err;
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(made);
    unsetenv("SOURCE_DATE_EPOCH");
  }
  void SetUp() override { dir = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir); }

  static std::string in(const std::string& m, const std::string& name) { return made + "/" + m + "/" + name; }
  run_result tool(const std::vector<std::string>& args) const {
    return run_program(build_program("korvitus-pid"), args, dir);
  }
};

// What the view menu's screen says, against what the file it carries
// says through the tool.
TEST_F(picture_png, TheViewMenusScreenCarriesThePicture) {
  struct row {
    std::string machine, png, pid, state, source;
    uint32_t ppu_x, ppu_y;
  } rows[] = {
      {"pc", "whole.png", "DEFAULT.PID", "complete", "KORVITUS on an IBM PC with colour graphics, emulated", 6, 5},
      {"pc", "part.png", "PART.PID", "interrupted", "KORVITUS on an IBM PC with colour graphics, emulated", 6, 5},
      {"z100", "whole.png", "DEFAULT.PID", "complete", "KORVITUS on a Zenith Z-100 with colour video, emulated", 32,
       15},
      {"z100", "part.png", "PART.PID", "interrupted", "KORVITUS on a Zenith Z-100 with colour video, emulated", 32, 15},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.machine + " " + r.png);
    const png_facts_read f = facts_of(in(r.machine, r.png));
    EXPECT_TRUE(f.crcs_ok);
    EXPECT_EQ(f.order, (std::vector<std::string>{"IHDR", "PLTE", "pHYs", "tEXt", "kpID", "IDAT", "IEND"}));
    EXPECT_EQ(f.ppu_x, r.ppu_x);
    EXPECT_EQ(f.ppu_y, r.ppu_y);
    EXPECT_EQ(f.unit, 0);
    ASSERT_TRUE(f.has_file);
    EXPECT_TRUE(f.file == read_file(in(r.machine, r.pid))) << "the file differs";
    auto text = [&](const std::string& key) { return f.text.contains(key) ? f.text.at(key) : "(none)"; };
    EXPECT_EQ(text("Software"), "KORVITUS 2.1");
    EXPECT_EQ(text("Source"), r.source);
    EXPECT_EQ(text("Creation Time"), "9 Sep 2001 01:46:40 +0000");
    EXPECT_EQ(text("Title"), "KORVITUS picture " + r.pid);
    EXPECT_EQ(text("KORVITUS file"), r.pid);
    EXPECT_EQ(text("KORVITUS machine"), r.machine);
    EXPECT_EQ(text("KORVITUS state"), r.state);
    EXPECT_EQ(text("KORVITUS complete"), r.state == "complete" ? "yes" : "no");
    // The parameters are those the tool reads from the file.
    const run_result info = tool({"info", "--json", in(r.machine, r.pid)});
    ASSERT_EQ(info.code, 0) << info.err;
    auto member = [&](const std::string& name) {
      const size_t at = info.out.find("\"" + name + "\":");
      if (at == std::string::npos) return std::string("(none)");
      const size_t from = at + name.size() + 3;
      size_t to = from;
      if (info.out[from] == '[')
        to = info.out.find(']', from) + 1;
      else
        to = info.out.find_first_of(",}", from);
      return info.out.substr(from, to - from);
    };
    auto words = [](const std::string& s) {  // "[1,2,3]" -> "1 2 3"
      std::string out;
      for (char c : s)
        if (c == ',')
          out += ' ';
        else if (c != '[' && c != ']')
          out += c;
      return out;
    };
    auto floats = [](const std::string& words) {
      std::vector<float> v;
      std::istringstream in(words);
      for (float x; in >> x;) v.push_back(x);
      return v;
    };
    auto number = [&](const std::string& name) { return std::stof(member(name)); };
    EXPECT_EQ(floats(text("KORVITUS x range")), (std::vector<float>{number("x_min"), number("x_max")}));
    EXPECT_EQ(floats(text("KORVITUS y range")), (std::vector<float>{number("y_min"), number("y_max")}));
    EXPECT_EQ(text("KORVITUS image colors"), member("image_colors"));
    EXPECT_EQ(text("KORVITUS level colors"), words(member("level_colors")));
    EXPECT_EQ(text("KORVITUS contours"), words(member("contours")));
    EXPECT_EQ(text("KORVITUS max_iter"), member("max_iter"));
    const std::string x = text("KORVITUS x range");
    EXPECT_EQ(text("Description")
                  .rfind("The Mandelbrot set from x = " + x.substr(0, x.find(' ')) + " to " +
                             x.substr(x.find(' ') + 1) + " and y = ",
                         0),
              0u)
        << text("Description");
  }
}

// At a menu no picture is shown: the text says so, and no file goes with it.
TEST_F(picture_png, AScreenWithNoPictureCarriesNoFile) {
  for (const auto& [m, ppu_x, ppu_y] : {std::tuple<std::string, uint32_t, uint32_t>{"pc", 12, 5}, {"z100", 32, 15}}) {
    png_facts_read f = facts_of(in(m, "end.png"));
    EXPECT_FALSE(f.has_file) << m;
    EXPECT_EQ(f.ppu_x, ppu_x) << m;
    EXPECT_EQ(f.ppu_y, ppu_y) << m;
    EXPECT_EQ(f.text["KORVITUS state"], "none");
    EXPECT_EQ(f.text["Description"], "The KORVITUS screen, with no picture on it.");
    EXPECT_EQ(f.text.count("KORVITUS x range"), 0u);
    EXPECT_EQ(f.text["Software"], "KORVITUS 2.1");
  }
}

// KORVITUS_SCREEN when the script runs out at the view menu; a redraw
// stopped part way, which its file does not draw as it is.
TEST_F(picture_png, TheScreenAtTheEndAndAPictureNoFileDraws) {
  install_default_cfg(dir);
  run_result r = run_korvitus(dir, " C\\rE");
  ASSERT_EQ(r.code, 3) << r.err;
  png_facts_read f = facts_of(r.screen_path);
  ASSERT_TRUE(f.has_file);
  EXPECT_TRUE(f.file == read_file(dir + "/DEFAULT.PID"));
  EXPECT_EQ(f.text["KORVITUS state"], "complete");

  // The load stopped by a key after 300 of its polls: part of the picture.
  r = run_korvitus(dir, " L\\r{poll 300}x{screen " + dir + "/stopped.png}EE");
  ASSERT_EQ(r.code, 0) << r.err;
  f = facts_of(dir + "/stopped.png");
  EXPECT_FALSE(f.has_file);
  EXPECT_EQ(f.text["KORVITUS state"], "unsaved");
  EXPECT_EQ(f.text["KORVITUS complete"], "no");
  EXPECT_EQ(f.text.count("KORVITUS file"), 0u);
  EXPECT_NE(f.text.count("KORVITUS x range"), 0u);
}

// The zoom box drawn over a picture is no part of it: the screen with the
// box carries the file of the picture under it, on both machines.
TEST_F(picture_png, TheZoomBoxOverAPictureLeavesItsFile) {
  for (const char* m : {"pc", "z100"}) {
    SCOPED_TRACE(m);
    const std::string d = dir + "/" + m;
    fs::create_directory(d);
    install_default_cfg(d, m);
    const run_result r = run_korvitus(d, " C\\rEZ{screen " + d + "/box.png}", {{"KORVITUS_MACHINE", m}});
    ASSERT_EQ(r.code, 3) << r.err;
    const png_facts_read f = facts_of(d + "/box.png");
    ASSERT_TRUE(f.has_file);
    EXPECT_TRUE(f.file == read_file(d + "/DEFAULT.PID"));
    EXPECT_EQ(f.text.at("KORVITUS state"), "complete");
    EXPECT_NE(read_file(d + "/box.png"), read_file(in(m, "whole.png"))) << "no box drawn";
  }
}

// The file a PNG carries comes back byte for byte, and the program draws
// from it the screen that the PNG shows.
TEST_F(picture_png, TheCarriedFileComesBackAndDrawsTheSameScreen) {
  for (const char* m : {"pc", "z100"}) {
    SCOPED_TRACE(m);
    for (const char* pid : {"DEFAULT.PID", "PART.PID"}) {
      const std::string png = std::string(pid) == "PART.PID" ? "part.png" : "whole.png";
      run_result r = tool({"extract", in(m, png), "-o", "X.PID", "--force"});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(read_file(dir + "/X.PID") == read_file(in(m, pid)));
      r = tool({"convert", in(m, png), "-o", "-"});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(r.out == read_file(in(m, pid)));
    }
    const std::string d = dir + "/" + m;
    fs::create_directory(d);
    install_default_cfg(d, m);
    ASSERT_EQ(tool({"extract", in(m, "whole.png"), "-o", d + "/SHARED.PID"}).code, 0);
    const run_result r = run_korvitus(d, " Lshared\\r{screen " + d + "/loaded.png}EE", {{"KORVITUS_MACHINE", m}});
    ASSERT_EQ(r.code, 0) << r.err;
    screen_image shared, loaded;
    ASSERT_TRUE(load_png(in(m, "whole.png"), shared));
    ASSERT_TRUE(load_png(d + "/loaded.png", loaded));
    EXPECT_EQ(loaded.pixels, shared.pixels);
    // Loaded, the picture is that of its file again, under its new name.
    png_facts_read f = facts_of(d + "/loaded.png");
    EXPECT_TRUE(f.file == read_file(d + "/SHARED.PID"));
    EXPECT_EQ(f.text["KORVITUS file"], "SHARED.PID");
  }
}

// Every command that takes a file refuses these, says why, and writes
// nothing.
TEST_F(picture_png, PNGsThatCarryNoSoundFileAreRefused) {
  const std::string whole = read_file(in("pc", "whole.png"));
  size_t kpid = 0, idat = 0;
  for (const chunk& c : chunks_of(whole)) {
    if (c.type == "kpID") kpid = c.offset;
    if (c.type == "IDAT" && !idat) idat = c.offset;
  }
  ASSERT_GT(kpid, 0u);
  write_rgb_png(dir + "/photo.png");
  write_file(dir + "/screen.png", read_file(in("pc", "end.png")));
  write_file(dir + "/cut-in-file.png", whole.substr(0, kpid + 100));
  write_file(dir + "/cut-in-image.png", whole.substr(0, idat + 100));
  write_file(dir + "/cut-at-end.png", whole.substr(0, whole.size() - 12));
  write_file(dir + "/flipped.png", altered(whole, "kpID", 3000, false));
  write_file(dir + "/flipped-text.png", altered(whole, "tEXt", 2, false));
  write_file(dir + "/rewritten.png", altered(whole, "kpID", 100, true));  // a parameter's digit
  write_file(dir + "/recoded.png", altered(whole, "kpID", read_file(in("pc", "DEFAULT.PID")).size() - 9, true));
  write_file(dir + "/notes.png", "a text file that someone named .png\n");
  struct row {
    std::string file, says;
  } rows[] = {
      {"photo.png", "no picture data file in this PNG"},
      {"screen.png", "no picture data file in this PNG"},
      {"cut-in-file.png", "damaged PNG: the PNG is cut short"},
      {"cut-in-image.png", "damaged PNG: the PNG is cut short"},
      {"cut-at-end.png", "damaged PNG: the PNG is cut short"},
      {"flipped.png", "damaged PNG: kpID: CRC error"},
      {"flipped-text.png", "damaged PNG: tEXt: CRC error"},
      {"rewritten.png", "the picture data file in the PNG does not match the PNG's text (KORVITUS y range"},
      {"recoded.png", "damaged at byte "},
      {"notes.png", "not a picture data file (header line refused)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"check", r.file},
                                               {"info", r.file},
                                               {"render", r.file, "-o", "out.png"},
                                               {"convert", r.file, "-o", "OUT.PID"},
                                               {"extract", r.file, "-o", "OUT.PID"}}) {
      const run_result run = tool(args);
      EXPECT_EQ(run.code, 1) << args[0];
      std::string says = args[0] == "info" ? r.says : r.file + ": " + r.says;
      if (args[0] == "extract" && r.file == "notes.png") says = r.file + ": not a PNG";
      EXPECT_NE((run.out + run.err).find(says), std::string::npos) << args[0] << "\n" << run.out << run.err;
    }
  }
  EXPECT_FALSE(file_exists(dir + "/out.png"));
  EXPECT_FALSE(file_exists(dir + "/OUT.PID"));
  // A picture data file is no PNG to extract from.
  const run_result r = tool({"extract", in("pc", "DEFAULT.PID"), "-o", "OUT.PID"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not a PNG"), std::string::npos) << r.err;
}

// render: the picture at N times its size, each emulated pixel a block of
// one colour, at the display's 4:3 shape with --aspect; it carries the
// same text and the file, from a picture data file or a PNG alike.
TEST_F(picture_png, RenderEnlargesAndCarriesTheFile) {
  for (const char* m : {"pc", "z100"}) {
    screen_image shown;
    ASSERT_TRUE(load_png(in(m, "whole.png"), shown));
    const std::string pid = read_file(in(m, "DEFAULT.PID"));
    struct row {
      std::vector<std::string> options;
      int width, height;
      uint32_t ppu_x, ppu_y;
    } rows[] = {
        {{}, shown.width, shown.height, 0, 0},
        {{"--scale", "3"}, shown.width * 3, shown.height * 3, 0, 0},
        {{"--scale", "3", "--aspect"}, shown.width * 3, shown.width * 9 / 4, 1, 1},
        {{"--aspect", "--scale", "2"}, shown.width * 2, shown.width * 6 / 4, 1, 1},
    };
    for (const row& r : rows)
      for (const std::string& input : {in(m, "DEFAULT.PID"), in(m, "whole.png")}) {
        SCOPED_TRACE(std::string(m) + " " + testing::PrintToString(r.options) + " from " + input);
        std::vector<std::string> args = {"render", input, "-o", "big.png"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const run_result run = tool(args);
        ASSERT_EQ(run.code, 0) << run.err;
        screen_image big;
        ASSERT_TRUE(load_png(dir + "/big.png", big));
        ASSERT_EQ(big.width, r.width);
        ASSERT_EQ(big.height, r.height);
        EXPECT_EQ(big.palette, shown.palette);
        // Nearest neighbour, and every emulated row as 2 or 3 rows at 4:3 x 2
        // and so on: each pixel one block of equal rows.
        std::vector<int> rows_of(static_cast<size_t>(shown.height), 0);
        const int scale = big.width / shown.width;
        int wrong = 0;
        for (int y = 0; y < big.height; ++y) {
          const int from = y * shown.height / big.height;
          rows_of[static_cast<size_t>(from)]++;
          for (int x = 0; x < big.width; ++x)
            wrong += big.pixels[static_cast<size_t>(y) * big.width + x] !=
                     shown.pixels[static_cast<size_t>(from) * shown.width + x / scale];
        }
        EXPECT_EQ(wrong, 0);
        const int low = big.height / shown.height;
        for (int n : rows_of) EXPECT_TRUE(n == low || n == low + 1) << n;
        png_facts_read f = facts_of(dir + "/big.png");
        uint32_t want_x = r.ppu_x, want_y = r.ppu_y;
        if (!want_x) {
          want_x = std::string(m) == "pc" ? 6 : 32;
          want_y = std::string(m) == "pc" ? 5 : 15;
        }
        EXPECT_EQ(f.ppu_x, want_x);
        EXPECT_EQ(f.ppu_y, want_y);
        EXPECT_TRUE(f.file == pid);
        EXPECT_EQ(f.text["Software"], "korvitus-pid 1.0 (KORVITUS 2.1)");
        EXPECT_EQ(f.text["KORVITUS file"], "DEFAULT.PID");
        EXPECT_EQ(f.text["KORVITUS state"], "complete");
        EXPECT_EQ(f.text["KORVITUS x range"], facts_of(in(m, "whole.png")).text["KORVITUS x range"]);
      }
  }
  for (const char* scale : {"0", "9", "x"}) {
    const run_result r = tool({"render", in("pc", "DEFAULT.PID"), "-o", "big.png", "--scale", scale});
    EXPECT_EQ(r.code, 2) << scale;
  }
}

// info shows a PNG's text before what its file holds.
TEST_F(picture_png, InfoShowsThePNGsText) {
  run_result r = tool({"info", in("pc", "whole.png")});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* text :
       {"whole.png:\n  PNG: 320 x 200, pixels per unit 6 : 5, picture data file of ", "    Software: KORVITUS 2.1\n",
        "    KORVITUS state: complete\n", "  form: rev. 1\n", "  image: complete\n"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  r = tool({"info", "--json", in("z100", "part.png"), in("pc", "end.png")});
  EXPECT_EQ(r.code, 1);
  const size_t line = r.out.find('\n');
  ASSERT_NE(line, std::string::npos);
  for (const char* text : {"\"status\":\"interrupted\"", "\"png\":{\"width\":640,\"height\":225,",
                           "\"pixels_per_unit\":[32,15]", "\"KORVITUS state\":\"interrupted\""})
    EXPECT_NE(r.out.substr(0, line).find(text), std::string::npos) << text << "\n" << r.out;
  for (const char* text :
       {"\"status\":\"unreadable\"", "\"problem\":\"no picture data file in this PNG\"", "\"KORVITUS state\":\"none\""})
    EXPECT_NE(r.out.substr(line).find(text), std::string::npos) << text << "\n" << r.out;
}

}  // namespace
