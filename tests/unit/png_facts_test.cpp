// What a PNG of KORVITUS says besides its pixels, and libpng's writing and
// reading of it: the aspect of each size, the creation time, the text of
// each state of the screen, and the picture data file through kpID.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "frontend/png_file.h"
#include "testkit.h"

namespace {

TEST(PngFacts, PixelsPerUnitAtTheDisplaysShape) {
  struct row {
    int width, height;
    uint32_t x, y;
  } rows[] = {
      {320, 200, 6, 5},                      // the PC's picture: pixels taller than wide
      {640, 200, 12, 5},                     // the PC's text screen
      {640, 225, 32, 15},                    // the Z-100
      {1280, 960, 1, 1},                     // F12 and render --aspect: 4:3 already
      {960, 720, 1, 1},   {960, 600, 6, 5},  // render --scale 3
      {0, 0, 0, 0},
  };
  for (const row& r : rows) {
    uint32_t x = 9, y = 9;
    png_aspect_4_3(r.width, r.height, x, y);
    EXPECT_EQ(x, r.x) << r.width << " x " << r.height;
    EXPECT_EQ(y, r.y) << r.width << " x " << r.height;
  }
}

TEST(PngFacts, CreationTime) {
  struct row {
    std::time_t when;
    const char* text;
  } rows[] = {{0, "1 Jan 1970 00:00:00 +0000"},
              {951782400, "29 Feb 2000 00:00:00 +0000"},
              {1000000000, "9 Sep 2001 01:46:40 +0000"}};
  for (const row& r : rows) EXPECT_EQ(png_time_text(r.when), r.text);
  setenv("SOURCE_DATE_EPOCH", "951782400", 1);
  EXPECT_EQ(png_creation_time(), 951782400);
  for (const char* bad : {"", "soon", "12x", "-5"}) {
    setenv("SOURCE_DATE_EPOCH", bad, 1);
    const std::time_t now = std::time(nullptr);
    EXPECT_LE(std::abs(static_cast<double>(png_creation_time() - now)), 5.0) << bad;
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

screen_note a_view(screen_picture picture) {
  screen_note n;
  n.picture = picture;
  n.x_min = -2.25f;
  n.x_max = 0.75f;
  n.y_min = -1.125f;
  n.y_max = 1.1f;
  n.image_colors = 3;
  n.level_color[0] = 0;
  n.level_color[1] = 2;
  n.level_color[2] = 1;
  n.contour[0] = 10;
  n.contour[1] = 40;
  n.max_iter = 40;
  n.file_name = "SEA.PID";
  n.file = "the file";
  return n;
}

std::map<std::string, std::string> text_of(const screen_note& n) {
  std::map<std::string, std::string> t;
  for (const png_text_entry& e : picture_text(n, MACHINE_Z100, "KORVITUS 2.1", 0)) t[e.keyword] = e.text;
  return t;
}

// Each state of the screen: what the text says, and whether the file goes
// with it (only a file that draws the picture as it is).
TEST(PngFacts, TextOfEachStateOfTheScreen) {
  struct row {
    screen_picture picture;
    const char* state;
    const char* complete;
    bool names_file, carries_file;
    const char* description_end;
  } rows[] = {
      {PICTURE_COMPUTING, "computing", "no", true, false, "the picture as it is being drawn."},
      {PICTURE_COMPLETE, "complete", "yes", true, true, "the complete picture."},
      {PICTURE_INTERRUPTED, "interrupted", "no", true, true,
       "a picture stopped before it was complete, which its file resumes."},
      {PICTURE_UNSAVED, "unsaved", "no", false, false, "a picture that no picture data file draws as it is."},
      {PICTURE_PARTIAL, "partial", "no", false, false, "what a damaged picture data file holds up to the damage."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    const screen_note n = a_view(r.picture);
    std::map<std::string, std::string> t = text_of(n);
    EXPECT_EQ(t["KORVITUS state"], r.state);
    EXPECT_EQ(t["KORVITUS complete"], r.complete);
    EXPECT_EQ(t["KORVITUS machine"], "z100");
    EXPECT_EQ(t["KORVITUS x range"], "-2.25 0.75");
    EXPECT_EQ(t["KORVITUS y range"], "-1.125 1.1");
    EXPECT_EQ(t["KORVITUS image colors"], "3");
    EXPECT_EQ(t["KORVITUS level colors"], "0 2 1");
    EXPECT_EQ(t["KORVITUS contours"], "10 40");
    EXPECT_EQ(t["KORVITUS max_iter"], "40");
    EXPECT_EQ(t["Source"], "KORVITUS on a Zenith Z-100 with colour video, emulated");
    EXPECT_EQ(t["Creation Time"], "1 Jan 1970 00:00:00 +0000");
    EXPECT_EQ(t["Description"],
              std::string("The Mandelbrot set from x = -2.25 to 0.75 and y = -1.125 to 1.1, in 3 colour bands "
                          "(colours 0 2 1) split at 10 40 iterations, at most 40 iterations a point: ") +
                  r.description_end);
    EXPECT_EQ(t.count("KORVITUS file"), r.names_file ? 1u : 0u);
    EXPECT_EQ(t.count("Title"), r.names_file ? 1u : 0u);
    screen_image img;
    img.width = 640;
    img.height = 225;
    const png_extras e = picture_extras(img, n, MACHINE_Z100, "KORVITUS 2.1", 0);
    EXPECT_EQ(e.has_file, r.carries_file);
    EXPECT_EQ(e.aspect_x, 32u);
    EXPECT_EQ(e.aspect_y, 15u);
  }
  std::map<std::string, std::string> t = text_of(screen_note{});
  EXPECT_EQ(t["KORVITUS state"], "none");
  EXPECT_EQ(t.count("KORVITUS x range"), 0u);
  EXPECT_EQ(t.count("KORVITUS complete"), 0u);
  // A record of no sense is said as it is, and lists no more than 16.
  screen_note odd = a_view(PICTURE_COMPUTING);
  odd.image_colors = 99;
  EXPECT_EQ(text_of(odd)["KORVITUS level colors"].size(), 16 * 2 - 1u);
}

// Through libpng and back: the pixels, the text, the aspect and the file
// (of any bytes, as large as a picture data file may be).
TEST(PngFacts, WrittenAndReadBack) {
  screen_image img;
  img.width = 7;
  img.height = 5;
  img.palette = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  for (int k = 0; k < 35; k++) img.pixels.push_back(static_cast<uint8_t>(k % 4));
  for (size_t size :
       {static_cast<size_t>(0), static_cast<size_t>(1), static_cast<size_t>(9000), static_cast<size_t>(16) << 20}) {
    SCOPED_TRACE(size);
    png_extras e;
    e.text = {{"Software", "KORVITUS 2.1"}, {"KORVITUS x range", "-2 1"}, {"Description", std::string(3000, 'd')}};
    e.aspect_x = 6;
    e.aspect_y = 5;
    e.has_file = true;
    for (size_t k = 0; k < size; k++) e.file.push_back(static_cast<char>(k * 7919 >> 3));
    std::string png, why;
    ASSERT_TRUE(png_encode(img, e, png, why)) << why;
    png_contents c;
    ASSERT_TRUE(png_decode(png, c, why, true, false)) << why;
    EXPECT_TRUE(c.indexed);
    EXPECT_EQ(c.image.pixels, img.pixels);
    EXPECT_EQ(c.image.palette, img.palette);
    ASSERT_EQ(c.extras.text.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
      EXPECT_EQ(c.extras.text[k].keyword, e.text[k].keyword);
      EXPECT_EQ(c.extras.text[k].text, e.text[k].text);
    }
    EXPECT_EQ(c.extras.aspect_x, 6u);
    EXPECT_EQ(c.extras.aspect_y, 5u);
    EXPECT_TRUE(c.extras.has_file);
    EXPECT_TRUE(c.extras.file == e.file);
  }
  // Without a file the PNG has no kpID, and a reader that needs one stops
  // before the image data, the text read.
  png_extras plain;
  plain.text = {{"Software", "KORVITUS 2.1"}};
  std::string png, why;
  ASSERT_TRUE(png_encode(img, plain, png, why));
  EXPECT_EQ(png.find("kpID"), std::string::npos);
  png_contents c;
  ASSERT_TRUE(png_decode(png.substr(0, png.find("IDAT") + 10), c, why, false, true)) << why;
  EXPECT_FALSE(c.extras.has_file);
  EXPECT_EQ(c.extras.text.size(), 1u);
  EXPECT_FALSE(png_decode(png.substr(0, png.find("IDAT") + 10), c, why, false, false));
  EXPECT_EQ(why, "the PNG is cut short");
}

// The version the PNGs name is the one the title screen shows.
TEST(PngFacts, TheVersionIsTheTitleScreens) {
  const std::string dir = make_temp_dir();
  install_default_cfg(dir);
  const run_result r = run_korvitus(dir, "");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.transcript.find(std::string("Version ") + korvitus_version + ","), std::string::npos) << r.transcript;
}

}  // namespace
