// Comparing the screen, or a copy of it, with a picture: the answer must be
// the one a capture of the screen compared pixel for pixel gives, on every
// machine and mode, for a picture that matches and for one pixel off
// anywhere, and a copy keeps the screen it was taken of.
#include <gtest/gtest.h>
#include <cstdint>
#include <random>
#include <vector>
#include "frontend/headless.h"
#include "machine/cga.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/screen.h"
#include "machine/video_bios.h"
#include "machine/z100_video.h"

namespace {

struct screen_case {
  const char* name;
  machine_kind kind;
  uint8_t mode;  // the PC's video mode (the Z-100 has one)
};

const screen_case cases[] = {
    {"PC graphics", MACHINE_PC, 4},
    {"PC text", MACHINE_PC, 3},
    {"Z-100", MACHINE_Z100, 0},
};

// Video memory full of bits that are no pattern.
void scramble(machine_kind kind, uint32_t seed) {
  std::mt19937 bits(seed);
  if (kind == MACHINE_Z100) {
    for (auto& plane : z100_plane)
      for (auto& b : plane) b = static_cast<uint8_t>(bits());
  } else {
    for (auto& b : cga_ram) b = static_cast<uint8_t>(bits());
  }
}

TEST(ScreenShows, AgreesWithACaptureOnEveryMachine) {
  for (const screen_case& c : cases) {
    SCOPED_TRACE(c.name);
    headless_begin("");
    machine_power_on(c.kind, nullptr);
    if (c.kind != MACHINE_Z100) cga_set_mode(c.mode);
    scramble(c.kind, 7);
    screen_image shown;
    screen_capture(shown);
    int w = 0, h = 0;
    screen_shown_size(w, h);
    ASSERT_EQ(w, shown.width);
    ASSERT_EQ(h, shown.height);
    EXPECT_TRUE(screen_shows(shown.pixels.data()));
    // One pixel off, at the corners, in the middle and at the end of a row.
    const size_t n = shown.pixels.size(), width = static_cast<size_t>(w);
    for (size_t at : {size_t{0}, width - 1, width, n / 2 + 3, n - width, n - 1}) {
      std::vector<uint8_t> other = shown.pixels;
      other[at] = static_cast<uint8_t>((other[at] + 1) % shown.palette.size());
      EXPECT_FALSE(screen_shows(other.data())) << "pixel " << at;
    }
    // The screen changed under the same picture; a copy taken before
    // still shows it.
    screen_copy before;
    screen_copy_take(before);
    if (c.kind == MACHINE_Z100)
      z100_plane[2][z100_plane_row(224) + 79] ^= 1;  // the last pixel's bit 4
    else if (c.mode == 4)
      cga_ram[0x2000 + 99 * 80 + 79] ^= 1;  // the last pixel
    else
      cga_ram[1] ^= 0x10;  // the first cell's background
    EXPECT_FALSE(screen_shows(shown.pixels.data()));
    EXPECT_TRUE(screen_copy_shows(before, shown.pixels.data()));
    screen_copy after;
    screen_copy_take(after);
    EXPECT_FALSE(screen_copy_shows(after, shown.pixels.data()));
  }
}

}  // namespace
