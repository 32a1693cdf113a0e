// A copy of the display kept up by reading only the video memory written
// since it was last brought up to date: after every way the machine and
// its drivers write (blocks, pixels, saved rectangles put back, byte and run
// writes, console text, a mode set, the power-on) the copy is the display's,
// the change says exactly whether anything differs, and the changes, given
// one by one or added together, bring an older copy to the same screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "frontend/headless.h"
#include "machine/cga.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/screen.h"
#include "machine/z100_video.h"

namespace {

struct machine_case {
  const char* name;
  machine_kind kind;
  bool driver;  // the program's graphics driver bound (else the text screen)
};

const machine_case machines[] = {
    {"PC graphics", MACHINE_PC, true},
    {"PC text", MACHINE_PC, false},
    {"monochrome", MACHINE_MONO, false},
    {"Z-100", MACHINE_Z100, true},
};

uint16_t video_segment(machine_kind kind) {
  return kind == MACHINE_Z100 ? 0xC000 : kind == MACHINE_MONO ? 0xB000 : 0xB800;
}

struct step {
  const char* name;
  std::function<void(machine_kind, std::mt19937&)> run;
  bool needs_driver;
};

int16_t pick(std::mt19937& r, int low, int high) {
  return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(r));
}

void console_text(machine_kind kind, const char* text) {
  for (const char* c = text; *c; ++c) {
    if (kind == MACHINE_Z100)
      z100_console(static_cast<uint8_t>(*c));
    else
      cga_teletype(static_cast<uint8_t>(*c));
  }
}

const step steps[] = {
    {"a block",
     [](machine_kind, std::mt19937& r) {
       const int16_t x = pick(r, 0, scr_width() - 1), y = pick(r, 0, scr_height() - 1);
       scr_fill_rect(x, y, static_cast<int16_t>(x + pick(r, 0, 40)), static_cast<int16_t>(y + pick(r, 0, 30)),
                     pick(r, 0, scr_colors() - 1));
     },
     true},
    {"the whole screen",
     [](machine_kind, std::mt19937& r) {
       scr_fill_rect(0, 0, static_cast<int16_t>(scr_width() - 1), static_cast<int16_t>(scr_height() - 1),
                     pick(r, 0, scr_colors() - 1));
     },
     true},
    {"a pixel",
     [](machine_kind, std::mt19937& r) {
       scr_put_pixel(pick(r, 0, scr_width() - 1), pick(r, 0, scr_height() - 1), pick(r, 0, scr_colors() - 1));
     },
     true},
    {"a block over the same colour",
     [](machine_kind, std::mt19937&) {
       scr_fill_rect(10, 10, 50, 20, scr_get_pixel(10, 10));
       scr_fill_rect(10, 10, 50, 20, scr_get_pixel(10, 10));
     },
     true},
    {"a rectangle saved, drawn over and put back",
     [](machine_kind, std::mt19937& r) {
       std::vector<uint8_t> buf(scr_rect_size(20, 5, 90, 60));
       scr_save_rect(buf.data(), 20, 5, 90, 60);
       scr_fill_rect(0, 0, 100, 100, pick(r, 0, scr_colors() - 1));
       scr_restore_rect(buf.data(), 20, 5, 90, 60);
     },
     true},
    {"a byte and a merge",
     [](machine_kind kind, std::mt19937& r) {
       const uint16_t at = static_cast<uint16_t>(pick(r, 0, kind == MACHINE_MONO ? 3999 : 16383));
       mem_write(video_segment(kind), at, static_cast<uint8_t>(r()));
       mem_merge(video_segment(kind), static_cast<uint16_t>(at ^ 0x5A), static_cast<uint8_t>(r()), 0x3C);
     },
     false},
    {"runs filled and copied in",
     [](machine_kind kind, std::mt19937& r) {
       const uint16_t at = static_cast<uint16_t>(pick(r, 0, kind == MACHINE_MONO ? 3000 : 15000));
       mem_fill(video_segment(kind), at, static_cast<uint8_t>(r()), static_cast<uint16_t>(pick(r, 1, 900)));
       const uint8_t bytes[5] = {1, 2, 3, 4, 5};
       mem_copy_in(video_segment(kind), static_cast<uint16_t>(at / 2), bytes, 5);
     },
     false},
    {"console text", [](machine_kind kind, std::mt19937&) { console_text(kind, "text\r\n"); }, false},
    {"a screenful of console text",
     [](machine_kind kind, std::mt19937&) {
       for (int line = 0; line < 30; ++line) console_text(kind, "scrolled\r\n");
     },
     false},
    {"nothing", [](machine_kind, std::mt19937&) {}, false},
};

bool same_copy(const screen_copy& a, const screen_copy& b) {
  return a.kind == b.kind && a.mode == b.mode && a.memory == b.memory;
}

TEST(ScreenChange, KeepsUpWithEveryWayOfWriting) {
  for (const machine_case& m : machines) {
    SCOPED_TRACE(m.name);
    scr_unbind();
    scr_driver_list = scr_default_drivers;
    headless_begin("");
    machine_power_on(m.kind, nullptr);
    if (m.driver) scr_setup();
    std::mt19937 r(11);
    screen_copy shown, replica, before;
    screen_change change, pending;
    ASSERT_TRUE(screen_copy_refresh(shown, change));
    EXPECT_TRUE(change.whole);
    screen_change_apply(change, replica);
    pending = change;
    before = replica;
    for (int round = 0; round < 3; ++round)
      for (const step& s : steps) {
        if (s.needs_driver && !m.driver) continue;
        SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
        s.run(m.kind, r);
        screen_copy now;
        screen_copy_take(now);
        const bool differs = !same_copy(now, shown);
        EXPECT_EQ(screen_copy_refresh(shown, change), differs);
        EXPECT_TRUE(same_copy(shown, now));
        if (differs) {
          screen_change_apply(change, replica);
          screen_change_add(pending, change, shown);
        }
        EXPECT_TRUE(same_copy(replica, now));
      }
    // All the changes added together bring the first copy to the last.
    screen_change_apply(pending, before);
    EXPECT_TRUE(same_copy(before, shown));
    // A mode set and a power-on are taken whole.
    if (m.kind == MACHINE_PC) {
      cga_set_mode(m.driver ? 3 : 4);
      ASSERT_TRUE(screen_copy_refresh(shown, change));
      EXPECT_TRUE(change.whole);
    }
    machine_power_on(m.kind, nullptr);
    screen_copy now;
    screen_copy_take(now);
    EXPECT_EQ(screen_copy_refresh(shown, change), !same_copy(now, shown));
    EXPECT_TRUE(same_copy(shown, now));
    scr_unbind();
  }
}

// A change of the copy that is not taken up by the next refresh is given
// by it all the same: the marks of what was written stay until then.
TEST(ScreenChange, WritesBetweenRefreshesAreAllSeen) {
  headless_begin("");
  machine_power_on(MACHINE_Z100, nullptr);
  screen_copy shown;
  screen_change change;
  ASSERT_TRUE(screen_copy_refresh(shown, change));
  EXPECT_FALSE(screen_copy_refresh(shown, change));
  // Rows in different groups of nine, the last row's last byte, each plane.
  struct write_case {
    uint16_t segment;
    int row, col;
  };
  const write_case writes[] = {{0xC000, 0, 0}, {0xD000, 8, 40}, {0xE000, 9, 79}, {0xC000, 224, 79}};
  for (const write_case& w : writes) mem_write(w.segment, static_cast<uint16_t>(z100_plane_row(w.row) + w.col), 0xFF);
  ASSERT_TRUE(screen_copy_refresh(shown, change));
  EXPECT_FALSE(change.whole);
  EXPECT_EQ(change.pieces.size(), std::size(writes));
  screen_copy now;
  screen_copy_take(now);
  EXPECT_TRUE(same_copy(shown, now));
  EXPECT_FALSE(screen_copy_refresh(shown, change));
}

}  // namespace
