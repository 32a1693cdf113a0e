// The Z-100 colour driver: plane layout, spans, rectangles, pixels, the
// video access guard and the console sequences it sends.
#include "display/z100_driver.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "display/display.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "shell/shell.h"

namespace {

// Exercises the Z-100 driver through the scr_ calls on a powered-on headless machine. The
// Z100Driver fixture lets scr_setup bind the driver, and the drawing tests then look at the
// z100_plane arrays directly, so a matching mistake in the driver's own reading and writing cannot
// cancel out. Planes, port_d8, machine_stats and the transcript are globals shared by all tests,
// which is why each test starts from a fresh power-on and counters are mostly compared with a
// value taken just before. The Z100Detection tests power on for themselves, because there the
// binding itself is under test.
struct Z100Driver : ::testing::Test {
  void SetUp() override {
    scr_unbind();
    scr_driver_list = scr_default_drivers;
    kbd_key = 0;
    headless_begin("");
    machine_power_on(MACHINE_Z100, nullptr);
    scr_setup();
    // scr_setup sends console sequences of its own; dropping them here leaves a test only the
    // bytes it causes itself.
    headless_transcript_clear();
  }
  void TearDown() override { scr_unbind(); }

  // A picture that differs in every plane, so that a stray write shows.
  static void fill_planes_with_pattern() {
    // The loop covers all 64K of each plane, including the slots that no screen row uses. Offset 0
    // gets A5, 3C, 96 and offset 1 gets A4, 43, 96, the third plane changing only every eight
    // bytes.
    for (int o = 0; o < 65536; ++o) {
      z100_plane[0][o] = static_cast<uint8_t>(0xA5 ^ o);
      z100_plane[1][o] = static_cast<uint8_t>(0x3C + o * 7);
      z100_plane[2][o] = static_cast<uint8_t>(0x96 ^ (o >> 3));
    }
  }
  // Reads the planes directly (not through the driver).
  static int pixel(int x, int y) {
    // Rows lie in groups of nine, each group taking sixteen 128-byte slots, and the leftmost pixel
    // of a byte is its top bit. Pixel (10, 9) is group 1, slot 0, byte 1, so offset 0x801 with bit
    // 0x20.
    int off = ((y / 9) * 16 + y % 9) * 128 + (x >> 3), bit = 0x80 >> (x & 7);
    return ((z100_plane[0][off] & bit) ? 1 : 0) | ((z100_plane[1][off] & bit) ? 2 : 0) |
           ((z100_plane[2][off] & bit) ? 4 : 0);
  }
  // Both corners are inclusive and the result runs row by row, so callers index it as y * width +
  // x when they start at 0,0.
  static std::vector<int> pixels(int x0, int y0, int x1, int y1) {
    std::vector<int> v;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) v.push_back(pixel(x, y));
    return v;
  }
};

TEST_F(Z100Driver, RowOffsetsAndTheRowWalk) {
  struct row {
    int16_t y;
    uint16_t offset;
  };
  // Row 8 is the last of its group at 0x400, and row 9 skips the seven unused slots to 0x800. Row
  // 224 is group 24, slot 8.
  for (row r : {row{0, 0}, row{1, 0x80}, row{8, 0x400}, row{9, 0x800}, row{17, 0xC00}, row{18, 0x1000},
                row{224, 24 * 2048 + 8 * 128}}) {
    SCOPED_TRACE(r.y);
    EXPECT_EQ(z100_row_offset(r.y), r.offset);
  }
  // Stepping from row 0 reaches every row's offset, and no slot beyond the ninth of a group.
  uint16_t off = 0;
  for (int16_t y = 1; y < 225; ++y) {
    // The walk carries its own offset forward from the previous step, so one wrong step would put
    // the following rows off too; hence ASSERT rather than EXPECT.
    off = z100_next_row(off);
    ASSERT_EQ(off, z100_row_offset(y)) << "row " << y;
    ASSERT_LT((off >> 7) & 15, 9);
  }
}

TEST_F(Z100Driver, Spans) {
  struct row {
    int16_t x1, x2;
    scr_span s;  // left mask, right mask, left col, mid col, mid count, right col
  };
  // Pixels 4..35 split into the low half of byte 0 (0x0F), whole bytes 1 to 3, and the high half
  // of byte 4 (0xF0). A span inside one byte uses only one mask: the left one for 2..5, but the
  // right one for 0..3, which starts on a byte boundary.
  const row rows[] = {
      {2, 5, {0x3C, 0, 0, 0, 0, 0}},                                   // one partial byte
      {10, 3, {0x1F, 0xE0, 0, 1, 0, 1}},                               // reversed corners, two partial bytes
      {3, 10, {0x1F, 0xE0, 0, 1, 0, 1}},  {0, 7, {0, 0, 0, 0, 1, 0}},  // exactly one whole byte
      {0, 3, {0, 0xF0, 0, 0, 0, 0}},                                   // starts on a byte, ends inside it
      {7, 8, {0x01, 0x80, 0, 1, 0, 1}},   {4, 35, {0x0F, 0xF0, 0, 1, 3, 4}},
      {0, 639, {0, 0, 0, 0, 80, 0}},      {-20, 900, {0, 0, 0, 0, 80, 0}},  // clamped to the screen
      {700, 650, {0x01, 0, 79, 0, 0, 0}},  // both beyond the right edge: the last pixel
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x1) + ".." + std::to_string(r.x2));
    scr_span s;
    z100_span_setup(r.x1, r.x2, s);
    EXPECT_EQ(s.left_mask, r.s.left_mask);
    EXPECT_EQ(s.right_mask, r.s.right_mask);
    EXPECT_EQ(s.mid_count, r.s.mid_count);
    // Columns count only for the parts that are there.
    if (s.left_mask) {
      EXPECT_EQ(s.left_col, r.s.left_col);
    }
    if (s.mid_count) {
      EXPECT_EQ(s.mid_col, r.s.mid_col);
    }
    if (s.right_mask) {
      EXPECT_EQ(s.right_col, r.s.right_col);
    }
  }
}

TEST_F(Z100Driver, RectSizes) {
  struct row {
    int16_t x1, y1, x2, y2;
    uint16_t size;
  };
  // A size is bytes touched per row, times rows, times three planes, after clamping and ordering
  // the corners. For 10,3 to 3,0 that is bytes 0 and 1 over rows 0 to 3: 2 * 4 * 3 = 24. The whole
  // screen takes 54000, which still fits the uint16_t.
  const row rows[] = {
      {0, 0, 639, 19, 80 * 20 * 3},
      {5, 5, 5, 5, 3},
      {0, 0, 639, 224, 80 * 225 * 3},
      {-50, -50, 2000, 2000, 80 * 225 * 3},
      {10, 3, 3, 0, 2 * 4 * 3},
      {2, 5, 5, 5, 3},
      {0, 224, 7, 300, 3},
  };
  uint32_t writes = port_d8_writes;
  for (const row& r : rows) {
    SCOPED_TRACE(r.size);
    EXPECT_EQ(scr_rect_size(r.x1, r.y1, r.x2, r.y2), r.size);
  }
  EXPECT_EQ(port_d8_writes, writes);  // the size needs neither planes nor port
}

TEST_F(Z100Driver, FillUsesTheLowThreeColourBits) {
  for (int16_t c = 0; c < 16; ++c) {
    SCOPED_TRACE(c);
    fill_planes_with_pattern();
    std::vector<int> before = pixels(0, 0, 47, 30);
    // The corners are given bottom right first, and both side edges fall inside a byte, so
    // ordering and partial masks are tested together.
    scr_fill_rect(21, 25, 3, 10, c);
    std::vector<int> after = pixels(0, 0, 47, 30);
    for (int y = 0; y <= 30; ++y)
      for (int x = 0; x <= 47; ++x) {
        bool inside = x >= 3 && x <= 21 && y >= 10 && y <= 25;
        // Colours 8 to 15 repeat 0 to 7, for example 13 paints as 5. Pixels outside must keep the
        // pattern, including those that share a byte with the edge.
        ASSERT_EQ(after[y * 48 + x], inside ? (c & 7) : before[y * 48 + x]) << x << "," << y;
      }
  }
  // Colour 5 is the C000 and E000 planes set, D000 cleared; 9 is 1.
  scr_fill_rect(8, 9, 15, 9, 5);
  // Pixels 8 to 15 are exactly byte 1 of the row, so each plane byte must become all ones or all
  // zeros.
  uint16_t off = z100_row_offset(9) + 1;
  EXPECT_EQ(z100_plane[0][off], 0xFF);
  EXPECT_EQ(z100_plane[1][off], 0x00);
  EXPECT_EQ(z100_plane[2][off], 0xFF);
  scr_fill_rect(8, 9, 15, 9, 9);
  EXPECT_EQ(z100_plane[0][off], 0xFF);
  EXPECT_EQ(z100_plane[1][off], 0x00);
  EXPECT_EQ(z100_plane[2][off], 0x00);
}

TEST_F(Z100Driver, FillOffTheScreenIsPulledOntoTheEdge) {
  // Both corners clamp to 0,0, so a rectangle wholly off the screen still paints one pixel. The
  // black neighbours show that it paints no more.
  scr_fill_rect(-100, -100, -1, -1, 3);
  EXPECT_EQ(pixel(0, 0), 3);
  EXPECT_EQ(pixel(1, 0), 0);
  EXPECT_EQ(pixel(0, 1), 0);
  scr_fill_rect(600, 220, 1000, 1000, 6);
  EXPECT_EQ(pixel(639, 224), 6);
  EXPECT_EQ(pixel(600, 220), 6);
  EXPECT_EQ(pixel(599, 224), 0);
}

TEST_F(Z100Driver, PutThenGetEveryColourLeavesTheRestOfTheByte) {
  for (int16_t c = 0; c < 8; ++c)
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(std::to_string(c) + " at bit " + std::to_string(bit));
      fill_planes_with_pattern();
      // Pixel 320 begins byte 40, so adding 0 to 7 visits each bit of that single byte.
      int16_t x = static_cast<int16_t>(320 + bit), y = 100;
      uint16_t off = static_cast<uint16_t>(z100_row_offset(y) + 40);
      uint8_t mask = static_cast<uint8_t>(0x80 >> bit), was[3];
      for (int p = 0; p < 3; ++p) was[p] = z100_plane[p][off];
      scr_put_pixel(x, y, c);
      EXPECT_EQ(scr_get_pixel(x, y), c);
      EXPECT_EQ(pixel(x, y), c);
      // The other seven bits of each plane byte must survive the write, since they belong to
      // neighbouring pixels.
      for (int p = 0; p < 3; ++p) EXPECT_EQ(z100_plane[p][off] & ~mask, was[p] & ~mask) << "plane " << p;
    }
}

TEST_F(Z100Driver, PixelsOffTheScreenArePulledOntoTheEdge) {
  // Each coordinate is clamped separately: -5,250 becomes 0,224, and 700,3 becomes 639,3.
  scr_put_pixel(-5, 250, 5);
  EXPECT_EQ(pixel(0, 224), 5);
  scr_put_pixel(700, 3, 6);
  EXPECT_EQ(scr_get_pixel(1000, 3), 6);
  EXPECT_EQ(pixel(639, 3), 6);
}

TEST_F(Z100Driver, SaveHoldsEachRowsPlanesInOrder) {
  fill_planes_with_pattern();
  // Whole bytes 1 and 2 of rows 8 and 9 (the last row of a group and the first of the next).
  uint8_t buf[12];
  ASSERT_EQ(scr_rect_size(8, 8, 23, 9), 12);
  EXPECT_EQ(scr_save_rect(buf, 8, 8, 23, 9), buf + 12);
  // The buffer runs by row, then plane, then byte column: buf[0] and buf[1] are row 8 of the first
  // plane, buf[2] starts the second plane, and buf[6] starts row 9.
  int k = 0;
  for (int y : {8, 9})
    for (int p = 0; p < 3; ++p)
      for (int col : {1, 2})
        EXPECT_EQ(buf[k++], z100_plane[p][z100_row_offset(static_cast<int16_t>(y)) + col]) << y << " " << p;
}

TEST_F(Z100Driver, RestoreBringsBackTheRectangleOnly) {
  fill_planes_with_pattern();
  std::vector<int> original = pixels(0, 0, 63, 40);
  // Two saves in one buffer, one after the other, as the zoom box keeps its edges.
  std::vector<uint8_t> buf(scr_rect_size(3, 7, 21, 33) + scr_rect_size(40, 0, 40, 40));
  // The returned pointer is one past the saved bytes, which lets saves be chained. This one takes
  // 3 bytes * 27 rows * 3 planes = 243, and the single column after it 1 * 41 * 3 = 123.
  uint8_t* mid = scr_save_rect(buf.data(), 3, 7, 21, 33);
  EXPECT_EQ(mid, buf.data() + scr_rect_size(3, 7, 21, 33));
  EXPECT_EQ(scr_save_rect(mid, 40, 40, 40, 0), buf.data() + buf.size());
  EXPECT_EQ(pixels(0, 0, 63, 40), original);

  scr_fill_rect(0, 0, 63, 40, 2);
  // The corners come in another order than at the save, which must not matter, but the rectangle
  // has to be the same one for the buffer to fit.
  EXPECT_EQ(scr_restore_rect(buf.data(), 21, 33, 3, 7), mid);
  EXPECT_EQ(scr_restore_rect(mid, 40, 0, 40, 40), buf.data() + buf.size());
  std::vector<int> now = pixels(0, 0, 63, 40);
  for (int y = 0; y <= 40; ++y)
    for (int x = 0; x <= 63; ++x) {
      // A save holds whole bytes, yet a restore writes only the pixels inside: 22 and 23 share
      // byte 2 with 21 and must keep the fill colour.
      bool saved = (x >= 3 && x <= 21 && y >= 7 && y <= 33) || x == 40;
      ASSERT_EQ(now[y * 64 + x], saved ? original[y * 64 + x] : 2) << x << "," << y;
    }
}

TEST_F(Z100Driver, EveryPlaneOperationOpensTheGuardOnceAndPutsThePortBack) {
  uint8_t buf[80 * 225 * 3];
  // The order counts: save runs first and fills buf, which restore then reads. Restoring 3..630
  // needs 79 bytes a row, within the 80 saved.
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"save", [&] { scr_save_rect(buf, 0, 0, 639, 224); }},
      {"restore", [&] { scr_restore_rect(buf, 3, 0, 630, 224); }},
      {"fill", [] { scr_fill_rect(1, 2, 300, 200, 7); }},
      {"get", [] { scr_get_pixel(10, 10); }},
      {"put", [] { scr_put_pixel(10, 10, 4); }},
  };
  // The operations must put back whatever value they found, so several are tried. From 0x78, which
  // already lets plane accesses through, two writes are still expected.
  for (uint8_t start :
       {static_cast<uint8_t>(0x00), static_cast<uint8_t>(0x3F), static_cast<uint8_t>(0x78), static_cast<uint8_t>(0xFF)})
    for (const auto& [name, op] : ops) {
      SCOPED_TRACE(std::string(name) + " from " + std::to_string(start));
      port_d8 = start;
      uint32_t writes = port_d8_writes;
      uint64_t faults = machine_stats.guard_faults;
      op();
      EXPECT_EQ(port_d8, start);
      // One write opens the guard and one puts the old value back, however many rows and planes
      // the operation covers.
      EXPECT_EQ(port_d8_writes - writes, 2u);
      EXPECT_EQ(machine_stats.guard_faults, faults);
    }
}

TEST_F(Z100Driver, ConsoleSequences) {
  struct row {
    const char* name;
    std::function<void()> op;
    std::string bytes;
  };
  // ESC Y is followed by row + 32 and column + 32, each cut to a byte: 2,10 gives 22 2A, while
  // 224,300 gives 00 4C. That zero byte is why the string is built with an explicit length. The
  // clear literal is split because the E would otherwise be read as part of the hex escape.
  const row rows[] = {
      {"locate 2,10", [] { scr_locate(2, 10); }, "\x1b\x59\x22\x2a"},
      {"locate 24,79", [] { scr_locate(24, 79); }, "\x1bY8o"},
      {"locate keeps low bytes", [] { scr_locate(224, 300); }, std::string("\x1bY\x00\x4c", 4)},
      {"clear", [] { scr_clear(); },
       "\x1b"
       "E\x1by1\x1bx1"},
      {"cursor off", [] { scr_cursor_off(); }, "\x1bx5"},
      {"cursor on", [] { scr_cursor_on(); }, "\x1by5"},
      {"bell", [] { scr_bell(); }, "\x07"},
      {"exit", [] { scr_exit(); }, "\x1by1\x1by5"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    headless_transcript_clear();
    uint32_t writes = port_d8_writes;
    r.op();
    EXPECT_EQ(headless_transcript(), r.bytes);
    EXPECT_EQ(port_d8_writes, writes);
  }
  // The count runs from power-on, so this also shows that neither scr_setup nor the other
  // sequences rang.
  EXPECT_EQ(machine_stats.bells, 1u);
}

TEST_F(Z100Driver, ConstantsOfTheDisplay) {
  EXPECT_EQ(scr_colors(), 8);
  EXPECT_EQ(scr_width(), 640);
  EXPECT_EQ(scr_height(), 225);
  EXPECT_DOUBLE_EQ(scr_aspect(), 0.4843);
  EXPECT_EQ(scr_text_cols(), 80);
  EXPECT_STREQ(scr_name(), "ZDS Z-100 WITH COLOR");
}

// Detection, on its own and in the driver list's order.
struct Z100Detection : ::testing::Test {
  void TearDown() override { scr_unbind(); }
};

TEST_F(Z100Detection, SignatureAtC2FFSendsTheSetUpSequence) {
  scr_unbind();
  headless_begin("");
  machine_power_on(MACHINE_Z100, nullptr);
  scr_setup();
  // The transcript is not cleared after scr_setup here, so it holds exactly what detection and
  // binding sent.
  EXPECT_EQ(headless_transcript(), "\x1by1\x1bx1");
  EXPECT_EQ(scr_width(), 640);
}

TEST_F(Z100Detection, RomsAndTheDriverChosen) {
  // Each row carries two separate expectations: what the Z-100 detection answers by itself, and
  // the width of the driver that the list settles on. With both signatures present they differ, as
  // the detection succeeds but the 320-wide PC driver is chosen.
  struct row {
    const char* name;
    machine_kind kind;
    std::vector<std::pair<uint16_t, const char*>> texts;  // ROM offset, text
    bool z100_signature;
    int width;  // 0: neither driver
  };
  const row rows[] = {
      {"Zenith at C2FF", MACHINE_PC, {{0xC2FF, "Zenith"}}, true, 640},
      {"both machines' signatures", MACHINE_PC, {{0xC2FF, "Zenith"}, {0xE00E, "IBM"}}, true, 320},
      {"Zenith at B000 is a PC", MACHINE_PC, {{0xB000, "Zenith"}}, false, 320},
      {"a shorter text is no signature", MACHINE_PC, {{0xC2FF, "Zenit"}}, false, 0},
      {"one byte early", MACHINE_PC, {{0xC2FE, "Zenith"}}, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    scr_unbind();
    headless_begin("k");
    machine_power_on(r.kind, nullptr);
    // The wipe must follow power-on, so that the texts copied in next are the only signatures in
    // the ROM.
    std::memset(bios_rom, 0, sizeof bios_rom);
    for (const auto& [off, text] : r.texts) std::memcpy(bios_rom + off, text, std::strlen(text));
    // The Z-100 driver's own detection.
    EXPECT_EQ(reinterpret_cast<scr_detect_fn>(z100_driver[SLOT_DETECT])(), r.z100_signature ? 1 : 0);
    // Detection sends the set-up sequence itself, and only on a match; a failed probe must leave
    // the console untouched.
    EXPECT_EQ(headless_transcript(), r.z100_signature ? "\x1by1\x1bx1" : "");
    headless_transcript_clear();
    if (r.width) {
      scr_setup();
      EXPECT_EQ(scr_width(), r.width);
    } else {
      // With no driver matching, scr_setup halts the machine instead of returning unbound.
      EXPECT_THROW(scr_setup(), machine_halt);
    }
  }
}

}  // namespace
