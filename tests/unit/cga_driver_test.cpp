// The colour-graphics driver: spans and masks, the bank interleave, fills,
// saves and restores, pixels, detection.
#include "display/cga_driver.h"
#include <gtest/gtest.h>
#include <vector>
#include "display/display.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/video_bios.h"
#include "shell/shell.h"

namespace {

// Checks the 320 by 200 four-colour driver by drawing through the scr_ calls, then reading back
// pixels or raw bytes of cga_ram. The fixture drops any driver still bound, powers on a PC without
// scripted keys and binds the driver with scr_setup(), in that order, since scr_setup() looks at
// the machine. The span and row arithmetic is plain calculation and runs without a machine. The
// detection tests do their own set-up, because they need other machine kinds and expect
// scr_setup() to halt.
struct CgaTest : ::testing::Test {
  void SetUp() override {
    scr_unbind();
    kbd_key = 0;
    headless_begin("");
    machine_power_on(MACHINE_PC, nullptr);
    scr_setup();
  }
  void TearDown() override { scr_unbind(); }
};

// A byte holds four pixels of two bits, the leftmost in the top bits. For 1..8 that gives pixels 1
// to 3 in byte 0 (0x3F), byte 1 whole, and pixel 8 at the top of byte 2 (0xC0). A span inside one
// byte uses the left mask alone.
TEST(CgaSpan, TableOfSpans) {
  struct row {
    int16_t x1, x2;
    uint8_t lmask;
    int16_t lcol, mcol, mcount;
    uint8_t rmask;
    int16_t rcol;
  };
  const row rows[] = {
      {2, 5, 0x0F, 0, 1, 0, 0xF0, 1},       // partial bytes at both ends
      {5, 2, 0x0F, 0, 1, 0, 0xF0, 1},       // corners reversed
      {1, 2, 0x3C, 0, 0, 0, 0x00, 0},       // inside one byte
      {4, 7, 0x00, 0, 1, 1, 0x00, 0},       // one whole byte
      {0, 319, 0x00, 0, 0, 80, 0x00, 0},    // the whole row
      {-10, 400, 0x00, 0, 0, 80, 0x00, 0},  // clamped
      {3, 3, 0x03, 0, 0, 0, 0x00, 0},       // the last pixel of a byte
      {318, 319, 0x0F, 79, 80, 0, 0x00, 0}, {1, 8, 0x3F, 0, 1, 1, 0xC0, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x1 << ".." << r.x2);
    scr_span s;
    cga_span_setup(r.x1, r.x2, s);
    EXPECT_EQ(s.left_mask, r.lmask);
    // A column counts only when its mask or count is nonzero; otherwise the driver may leave
    // anything there.
    if (r.lmask) {
      EXPECT_EQ(s.left_col, r.lcol);
    }
    EXPECT_EQ(s.mid_count, r.mcount);
    if (r.mcount) {
      EXPECT_EQ(s.mid_col, r.mcol);
    }
    EXPECT_EQ(s.right_mask, r.rmask);
    if (r.rmask) {
      EXPECT_EQ(s.right_col, r.rcol);
    }
  }
}

TEST(CgaRows, BankInterleave) {
  EXPECT_EQ(cga_row_offset(0), 0);
  EXPECT_EQ(cga_row_offset(1), 0x2000);
  EXPECT_EQ(cga_row_offset(2), 80);
  EXPECT_EQ(cga_row_offset(199), 0x2000 + 99 * 80);
}

TEST_F(CgaTest, RectSizes) {
  EXPECT_EQ(scr_rect_size(0, 0, 319, 19), 1600);
  EXPECT_EQ(scr_rect_size(0, 0, 319, 199), 80 * 200);
  EXPECT_EQ(scr_rect_size(7, 7, 7, 7), 1);
  // Reversed corners are put in order first: x 2..5 touches bytes 0 and 1, and y 8..10 is three
  // rows, so 6 bytes.
  EXPECT_EQ(scr_rect_size(5, 10, 2, 8), 2 * 3);
  EXPECT_EQ(scr_rect_size(-50, -50, 1000, 1000), 80 * 200);
}

TEST_F(CgaTest, FillWalksEveryRowThroughBothBanks) {
  scr_fill_rect(0, 0, 319, 199, 2);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; x += 37)
      ASSERT_EQ(scr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), 2) << x << "," << y;
  // The last byte of row 199, four pixels of colour 2 (binary 10 each).
  EXPECT_EQ(cga_ram[0x2000 + 99 * 80 + 79], 0xAA);
}

// Colours above 3 are not cut to two bits. The bytes equal the low byte of colour * 0x55: 4 gives
// 0x154, kept as 0x54, and 6 gives 0x1FE, kept as 0xFE.
TEST_F(CgaTest, FillBytesOfOddColours) {
  scr_fill_rect(0, 0, 3, 0, 4);
  EXPECT_EQ(cga_ram[0], 0x54);
  scr_fill_rect(0, 0, 3, 0, 6);
  EXPECT_EQ(cga_ram[0], 0xFE);
}

TEST_F(CgaTest, FillTouchesOnlyTheRectangle) {
  scr_fill_rect(0, 0, 319, 199, 1);
  // Both edges fall inside a byte: pixel 4 shares byte 1 with the rectangle and pixel 11 shares
  // byte 2, so a fill without masks would show here.
  scr_fill_rect(5, 3, 10, 4, 3);
  for (int y = 2; y <= 5; ++y)
    for (int x = 0; x <= 15; ++x) {
      bool inside = x >= 5 && x <= 10 && y >= 3 && y <= 4;
      ASSERT_EQ(scr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)), inside ? 3 : 1) << x << "," << y;
    }
}

TEST_F(CgaTest, SaveThenRestoreLeavesNeighboursInSharedBytes) {
  for (int x = 0; x < 16; ++x) scr_put_pixel(static_cast<int16_t>(x), 7, static_cast<int16_t>(x & 3));
  // Pixels 2 to 9 touch bytes 0 to 2, so the buffer is 3 bytes long.
  std::vector<uint8_t> buf(scr_rect_size(2, 7, 9, 7));
  uint8_t* end = scr_save_rect(buf.data(), 2, 7, 9, 7);
  EXPECT_EQ(end, buf.data() + buf.size());
  scr_fill_rect(0, 7, 15, 7, 3);  // draw over the rectangle and its neighbours
  EXPECT_EQ(scr_restore_rect(buf.data(), 2, 7, 9, 7), buf.data() + buf.size());
  for (int x = 0; x < 16; ++x) {
    // Pixels 0, 1, 10 and 11 share the saved bytes but must keep the 3 drawn later, so the restore
    // has to mask its end bytes.
    int expect = (x >= 2 && x <= 9) ? (x & 3) : 3;
    EXPECT_EQ(scr_get_pixel(static_cast<int16_t>(x), 7), expect) << x;
  }
}

TEST_F(CgaTest, SavesChainInOneBuffer) {
  scr_fill_rect(0, 0, 319, 199, 1);
  // 3 bytes for ten pixels of one row, then 9 for one pixel in each of nine rows. Each call
  // returns the address just past its own data, which is where the next one starts.
  std::vector<uint8_t> buf(scr_rect_size(0, 0, 9, 0) + scr_rect_size(0, 1, 0, 9));
  uint8_t* p = scr_save_rect(buf.data(), 0, 0, 9, 0);
  p = scr_save_rect(p, 0, 1, 0, 9);
  EXPECT_EQ(p, buf.data() + buf.size());
  scr_fill_rect(0, 0, 319, 199, 2);
  p = scr_restore_rect(buf.data(), 0, 0, 9, 0);
  scr_restore_rect(p, 0, 1, 0, 9);
  EXPECT_EQ(scr_get_pixel(9, 0), 1);
  EXPECT_EQ(scr_get_pixel(0, 9), 1);
  EXPECT_EQ(scr_get_pixel(1, 1), 2);
  EXPECT_EQ(scr_get_pixel(10, 0), 2);
}

TEST_F(CgaTest, PixelsClampIntoTheScreen) {
  scr_put_pixel(-5, 250, 3);
  EXPECT_EQ(scr_get_pixel(0, 199), 3);
  scr_put_pixel(319, 100, 2);
  EXPECT_EQ(scr_get_pixel(400, 100), 2);
  // Pixel (0, 199) sits in the top two bits of the first byte of its row.
  EXPECT_EQ(cga_ram[0x2000 + 99 * 80] & 0xC0, 0xC0);
}

TEST_F(CgaTest, ClearSetsModeFourAgainAndExitPutsTheModeBack) {
  scr_fill_rect(0, 0, 319, 199, 3);
  scr_clear();
  EXPECT_EQ(video_mode, 4);
  EXPECT_EQ(scr_get_pixel(100, 100), 0);
  scr_locate(3, 7);
  EXPECT_EQ(cursor_row, 3);
  EXPECT_EQ(cursor_col, 7);
  scr_exit();
  EXPECT_EQ(video_mode, 3);
}

TEST(CgaDetect, CompatibilityMustBeExactlyIBM) {
  struct row {
    const char* value;
    bool accepted;
  };
  for (row r : {row{"IBM", true}, row{"ibm", false}, row{"IBM ", false}, row{nullptr, false}}) {
    SCOPED_TRACE(r.value ? r.value : "(unset)");
    if (r.value)
      setenv("COMPATIBILITY", r.value, 1);
    else
      unsetenv("COMPATIBILITY");
    scr_unbind();
    kbd_key = 0;
    // A refused set-up reports its error and takes a key, so the script supplies one.
    headless_begin("k");
    machine_power_on(MACHINE_CLONE, nullptr);
    if (r.accepted) {
      scr_setup();
      EXPECT_EQ(video_mode, 4);
    } else {
      EXPECT_THROW(scr_setup(), machine_halt);
    }
  }
  // Left set, the variable would let later tests on a clone find a driver.
  unsetenv("COMPATIBILITY");
  scr_unbind();
}

TEST(CgaDetect, MonochromeAdapterCannotSetModeFour) {
  scr_unbind();
  kbd_key = 0;
  headless_begin("k");
  machine_power_on(MACHINE_MONO, nullptr);
  try {
    scr_setup();
    FAIL();
  } catch (const machine_halt& h) {
    EXPECT_EQ(h.code, 1);
  }
  EXPECT_EQ(headless_transcript(), "\r\n\r\nERROR: IBM PC, can't set CGA mode 4\r\n");
  // The failed attempt leaves the monochrome adapter in mode 7.
  EXPECT_EQ(video_mode, 7);
  scr_unbind();
}

}  // namespace
