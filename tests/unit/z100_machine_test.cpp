// The Z-100 machine: ROM, plane mapping and guard faults, the console that
// draws into the planes and its escape sequences, and the screen picture.
#include <gtest/gtest.h>
#include <string>
#include "frontend/headless.h"
#include "machine/dos_console.h"
#include "machine/font.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/screen.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

namespace {

struct Z100Machine : ::testing::Test {
  void SetUp() override {
    headless_begin("");
    machine_power_on(MACHINE_Z100, nullptr);
  }
  static void out(const std::string& s) {
    for (char c : s) dos_write_char(static_cast<uint8_t>(c));
  }
  // Whether text cell (row, col) shows the glyph of ch, white on black, with
  // the ninth row blank.
  static bool cell_shows(int row, int col, uint8_t ch) {
    for (int r = 0; r < 9; ++r)
      for (auto& plane : z100_plane)
        if (plane[row * 2048 + r * 128 + col] != (r < 8 ? font8x8[ch][r] : 0)) return false;
    return true;
  }
  static bool line_blank(int row) {
    for (int col = 0; col < 80; ++col)
      if (!cell_shows(row, col, ' ')) return false;
    return true;
  }
};

TEST_F(Z100Machine, RomHoldsOnlyItsOwnSignature) {
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bios_rom + 0xC2FF), 6), "Zenith");
  EXPECT_EQ(bios_rom[0xB000], 0);  // where the PC table looks for "Zenith"
  EXPECT_EQ(bios_rom[0xE00E], 0);
  EXPECT_EQ(mem_read_phys(0xFC2FF), 'Z');
}

TEST_F(Z100Machine, PlanesAreMappedAtC000D000E000) {
  port_d8 = 0x78;
  mem_write(0xC000, 5, 0x11);
  mem_write(0xD000, 5, 0x22);
  mem_write(0xE000, 0xFFFF, 0x33);
  mem_write(0xC800, 0x8001, 0x44);  // physical D0001
  EXPECT_EQ(z100_plane[0][5], 0x11);
  EXPECT_EQ(z100_plane[1][5], 0x22);
  EXPECT_EQ(z100_plane[2][0xFFFF], 0x33);
  EXPECT_EQ(z100_plane[1][1], 0x44);
  EXPECT_EQ(mem_read(0xD000, 5), 0x22);
  EXPECT_EQ(mem_read(0xB800, 0), 0xFF);  // no colour-graphics adapter here
  EXPECT_EQ(machine_stats.guard_faults, 0u);
}

TEST_F(Z100Machine, EveryPlaneAccessOutsideTheGuardIsAFault) {
  uint8_t buf[10] = {};
  struct row {
    uint8_t port;
    uint64_t faults;
  };
  for (row r : {row{0x00, 1 + 1 + 10 + 10 + 10}, row{0x77, 32}, row{0x78, 0}}) {
    SCOPED_TRACE(static_cast<int>(r.port));
    machine_stats.guard_faults = 0;
    port_d8 = r.port;
    mem_write(0xC000, 0, 1);
    mem_read(0xE000, 100);
    mem_fill(0xD000, 0, 0xFF, 10);
    mem_copy_out(buf, 0xC000, 0, 10);
    mem_copy_in(0xE000, 0, buf, 10);
    mem_read_phys(0xFC2FF);  // the ROM is no plane
    EXPECT_EQ(machine_stats.guard_faults, r.faults);
  }
}

TEST_F(Z100Machine, PortD8LatchesWhatIsWritten) {
  port_out(0xD8, 0x5A);
  EXPECT_EQ(port_in(0xD8), 0x5A);
  EXPECT_EQ(port_in(0xD9), 0xFF);
}

TEST_F(Z100Machine, ConsoleDrawsIn8x9CellsWithoutGuardFaults) {
  port_d8 = 0;
  out("Ab");
  EXPECT_TRUE(cell_shows(0, 0, 'A'));
  EXPECT_TRUE(cell_shows(0, 1, 'b'));
  EXPECT_EQ(cursor_col, 2);
  out("\r\nZ");
  EXPECT_TRUE(cell_shows(1, 0, 'Z'));
  EXPECT_EQ(machine_stats.guard_faults, 0u);
  EXPECT_TRUE(machine_display_dirty);
}

TEST_F(Z100Machine, ControlCharacters) {
  out("abc\bX");
  EXPECT_TRUE(cell_shows(0, 2, 'X'));
  out("\rY");
  EXPECT_TRUE(cell_shows(0, 0, 'Y'));
  out("\t!");
  EXPECT_TRUE(cell_shows(0, 8, '!'));
  out("\a\x01");
  EXPECT_EQ(machine_stats.bells, 1u);
  EXPECT_EQ(cursor_col, 9);  // neither is drawn
  EXPECT_TRUE(cell_shows(0, 9, ' '));
}

TEST_F(Z100Machine, LinesWrapAt80AndScrollWithinTheFirst24) {
  out(std::string(80, 'w') + "n");
  EXPECT_TRUE(cell_shows(0, 79, 'w'));
  EXPECT_TRUE(cell_shows(1, 0, 'n'));
  // The 25th line holds its text while the other 24 scroll.
  out("\x1bx1\x1bY"
      "8 L\x1bY"
      "7 top");
  out("\x1bY"
      "7 last\n");
  EXPECT_EQ(cursor_row, 23);
  EXPECT_TRUE(cell_shows(22, 0, 'l'));  // "last" moved up one line
  EXPECT_TRUE(line_blank(23));
  EXPECT_TRUE(cell_shows(24, 0, 'L'));
  EXPECT_TRUE(cell_shows(0, 0, 'n'));  // the first line scrolled away
}

TEST_F(Z100Machine, CursorAddressing) {
  struct row {
    const char* name;
    std::string seq;
    int row, col;
  };
  const row rows[] = {
      {"row 2 column 10", "\x1bY\x22\x2a", 2, 10},
      {"home", "\x1bY  ", 0, 0},
      {"column past the end goes to the last", "\x1bY\x25\x7f", 5, 79},
      {"line 25 while it is off keeps the line", "\x1bY\x25\x25\x1bY\x38\x30", 5, 16},
      {"line 25 while it is on", "\x1bx1\x1bY\x38\x30", 24, 16},
      {"a line below the screen keeps the line", "\x1bY\x23\x20\x1bY\x60\x21", 3, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    out(r.seq);
    EXPECT_EQ(cursor_row, r.row);
    EXPECT_EQ(cursor_col, r.col);
  }
}

TEST_F(Z100Machine, The25thLineNeitherScrollsNorWraps) {
  out("\x1bx1\x1bY\x38\x20" + std::string(85, 'q') + "\n\n");
  EXPECT_EQ(cursor_row, 24);
  EXPECT_EQ(cursor_col, 79);
  EXPECT_TRUE(cell_shows(24, 79, 'q'));
  EXPECT_TRUE(line_blank(23));
  // Switched off, it is blanked and the cursor leaves it.
  out("\x1by1");
  EXPECT_FALSE(z100_line25);
  EXPECT_TRUE(line_blank(24));
  EXPECT_EQ(cursor_row, 23);
}

TEST_F(Z100Machine, ClearingTheScreen) {
  for (int row = 0; row < 25; ++row) out("\x1bx1\x1bY" + std::string(1, static_cast<char>(32 + row)) + " text");
  out("\x1b"
      "E");
  EXPECT_EQ(cursor_row, 0);
  EXPECT_EQ(cursor_col, 0);
  for (int row = 0; row < 24; ++row) EXPECT_TRUE(line_blank(row)) << row;
  EXPECT_TRUE(cell_shows(24, 0, 't'));  // ESC E leaves the 25th line
  out("\x1by1\x1bx1");
  EXPECT_TRUE(line_blank(24));
  EXPECT_TRUE(z100_line25);
}

TEST_F(Z100Machine, CursorOffOnAndIgnoredSequences) {
  out("\x1bx5");
  EXPECT_FALSE(cursor_shown);
  out("\x1by5");
  EXPECT_TRUE(cursor_shown);
  // Unknown sequences and modes are swallowed whole.
  out("\x1bK\x1bx3\x1by9\x1bH"
      "A");
  EXPECT_TRUE(cell_shows(0, 0, 'A'));
  EXPECT_EQ(cursor_col, 1);
  EXPECT_TRUE(cursor_shown);
  EXPECT_FALSE(z100_line25);
}

TEST_F(Z100Machine, ScreenPictureCombinesThePlanes) {
  // Pixel x of row 10 in colour x: C000 bit 1, D000 bit 2, E000 bit 4.
  uint16_t off = z100_plane_row(10);
  for (int x = 0; x < 8; ++x)
    for (int p = 0; p < 3; ++p)
      if (x & (1 << p)) z100_plane[p][off] |= static_cast<uint8_t>(0x80 >> x);
  screen_image img;
  screen_capture(img);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 225);
  const uint32_t palette[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  ASSERT_EQ(img.palette.size(), 8u);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(img.palette[c], palette[c]);
    EXPECT_EQ(img.pixels[10 * 640 + c], c);
  }
  EXPECT_EQ(img.pixels[11 * 640], 0);
  // The shown cursor underlines the last two rows of its cell.
  out("\x1bY\x21\x22");
  screen_capture(img, true);
  EXPECT_EQ(img.pixels[(9 + 7) * 640 + 16], 7);
  EXPECT_EQ(img.pixels[(9 + 8) * 640 + 23], 7);
  EXPECT_EQ(img.pixels[(9 + 6) * 640 + 16], 0);
  out("\x1bx5");
  screen_capture(img, true);
  EXPECT_EQ(img.pixels[(9 + 8) * 640 + 16], 0);
}

}  // namespace
