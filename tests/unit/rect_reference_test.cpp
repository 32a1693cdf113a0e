// The colour drivers' fills, pixels, saves and restores against a plain
// pixel-by-pixel model of their video memory, byte for byte over the whole
// memory, with the guard faults and dirty flags they leave; and the direct
// runs of memory the drivers draw through.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "display/cga_driver.h"
#include "display/display.h"
#include "display/z100_driver.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "machine/screen.h"
#include "shell/shell.h"

namespace {

struct rect_case {
  int16_t x1, y1, x2, y2;
};

// The machine's video memory as the model sees it.
struct model {
  machine_kind kind;
  int w, h;
  std::vector<uint8_t> mem;  // CGA: 16 KB; Z-100: the three planes one after another

  explicit model(machine_kind k) : kind(k), w(k == MACHINE_Z100 ? 640 : 320), h(k == MACHINE_Z100 ? 225 : 200) {
    mem.resize(k == MACHINE_Z100 ? 3 * 65536 : sizeof cga_ram);
  }
  bool z100() const { return kind == MACHINE_Z100; }

  void load() {
    if (z100())
      for (int k = 0; k < 3; ++k) std::memcpy(&mem[static_cast<size_t>(k) * 65536], z100_plane[k], 65536);
    else
      std::memcpy(mem.data(), cga_ram, sizeof cga_ram);
  }
  bool matches_machine() const {
    if (z100()) {
      for (int k = 0; k < 3; ++k)
        if (std::memcmp(&mem[static_cast<size_t>(k) * 65536], z100_plane[k], 65536) != 0) return false;
      return true;
    }
    return !std::memcmp(mem.data(), cga_ram, sizeof cga_ram);
  }

  int clamp_x(int x) const { return std::clamp(x, 0, w - 1); }
  int clamp_y(int y) const { return std::clamp(y, 0, h - 1); }

  void set(int x, int y, int16_t color) {
    if (z100()) {
      const int off = z100_row_offset(static_cast<int16_t>(y)) + (x >> 3), bit = 0x80 >> (x & 7);
      for (int k = 0; k < 3; ++k) {
        uint8_t& b = mem[static_cast<size_t>(k) * 65536 + static_cast<size_t>(off)];
        b = (color & (1 << k)) ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
      }
    } else {
      // The colour is spread over the byte as the driver spreads it.
      const uint8_t spread = static_cast<uint8_t>(color | (color << 2) | (color << 4) | (color << 6));
      const int off = cga_row_offset(static_cast<int16_t>(y)) + (x >> 2), mask = 3 << ((3 - (x & 3)) * 2);
      mem[static_cast<size_t>(off)] = static_cast<uint8_t>((spread & mask) | (mem[static_cast<size_t>(off)] & ~mask));
    }
  }
  int16_t get(int x, int y) const {
    if (z100()) {
      const int off = z100_row_offset(static_cast<int16_t>(y)) + (x >> 3), bit = 0x80 >> (x & 7);
      int c = 0;
      for (int k = 0; k < 3; ++k)
        if (mem[static_cast<size_t>(k) * 65536 + static_cast<size_t>(off)] & bit) c |= 1 << k;
      return static_cast<int16_t>(c);
    }
    const int shift = (3 - (x & 3)) * 2;
    return static_cast<int16_t>(
        (mem[static_cast<size_t>(cga_row_offset(static_cast<int16_t>(y)) + (x >> 2))] >> shift) & 3);
  }

  void fill(rect_case r, int16_t color) {
    int xa = clamp_x(r.x1), xb = clamp_x(r.x2), ya = clamp_y(r.y1), yb = clamp_y(r.y2);
    if (xa > xb) std::swap(xa, xb);
    if (ya > yb) std::swap(ya, yb);
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x) set(x, y, color);
  }

  // The saved form: row by row, plane by plane, the row's bytes with the
  // pixels outside the rectangle in its partial bytes taken from the buffer.
  template <typename ByteFn>
  void walk_saved(rect_case r, ByteFn byte_fn) const {
    scr_span s;
    if (z100())
      z100_span_setup(r.x1, r.x2, s);
    else
      cga_span_setup(r.x1, r.x2, s);
    int ya = clamp_y(r.y1), yb = clamp_y(r.y2);
    if (ya > yb) std::swap(ya, yb);
    size_t pos = 0;
    for (int y = ya; y <= yb; ++y)
      for (int k = 0; k < (z100() ? 3 : 1); ++k) {
        const size_t line = static_cast<size_t>(k) * 65536 + (z100() ? z100_row_offset(static_cast<int16_t>(y))
                                                                     : cga_row_offset(static_cast<int16_t>(y)));
        if (s.left_mask) byte_fn(line + static_cast<size_t>(s.left_col), pos++, s.left_mask);
        for (int i = 0; i < s.mid_count; ++i)
          byte_fn(line + static_cast<size_t>(s.mid_col + i), pos++, static_cast<uint8_t>(0xFF));
        if (s.right_mask) byte_fn(line + static_cast<size_t>(s.right_col), pos++, s.right_mask);
      }
  }
  void save(rect_case r, std::vector<uint8_t>& buf) const {
    walk_saved(r, [&](size_t at, size_t pos, uint8_t mask) {
      buf[pos] = static_cast<uint8_t>((mem[at] & mask) | (buf[pos] & ~mask));
    });
  }
  void restore(rect_case r, const std::vector<uint8_t>& buf) {
    walk_saved(r, [&](size_t at, size_t pos, uint8_t mask) {
      mem[at] = static_cast<uint8_t>((buf[pos] & mask) | (mem[at] & ~mask));
    });
  }
};

struct RectReference : ::testing::TestWithParam<machine_kind> {
  void SetUp() override {
    scr_unbind();
    scr_driver_list = scr_default_drivers;
    kbd_key = 0;
    headless_begin("");
    machine_power_on(GetParam(), nullptr);
    scr_setup();
  }
  void TearDown() override { scr_unbind(); }

  // Random bytes everywhere, so that a stray or missing write shows.
  static void scramble(std::mt19937& rng) {
    for (uint8_t& b : cga_ram) b = static_cast<uint8_t>(rng());
    for (auto& plane : z100_plane)
      for (uint8_t& b : plane) b = static_cast<uint8_t>(rng());
  }
  // What every driver operation leaves: no guard faults, the display dirty
  // and the machine active after a write; a read on the PC touches neither.
  void expect_traces(bool wrote) const {
    EXPECT_EQ(machine_stats.guard_faults, faults_before);
    EXPECT_EQ(machine_display_dirty, wrote);
    EXPECT_EQ(machine_active, wrote || GetParam() == MACHINE_Z100);
  }
  void clear_traces() {
    faults_before = machine_stats.guard_faults;
    machine_display_dirty = false;
    machine_active = false;
  }
  uint64_t faults_before = 0;
};

std::vector<rect_case> cases_for(int w, int h, std::mt19937& rng) {
  const int16_t r = static_cast<int16_t>(w - 1), b = static_cast<int16_t>(h - 1);
  std::vector<rect_case> cases = {
      {0, 0, r, b},
      {r, b, 0, 0},
      {-50, -50, static_cast<int16_t>(w + 50), static_cast<int16_t>(h + 50)},
      {0, 0, 0, 0},
      {r, b, r, b},
      {5, 7, 5, 7},
      {-3, -3, -1, -1},
      {static_cast<int16_t>(w + 3), static_cast<int16_t>(h + 3), static_cast<int16_t>(w + 9),
       static_cast<int16_t>(h + 1)},
      {-32768, -32768, 32767, 32767},
      {32767, 3, -32768, 2},
      {7, 0, 8, b},
      {8, 10, 15, 10},
      {9, 20, 14, 40},
      {1, 8, 2, 8},
  };
  std::uniform_int_distribution<int> xs(-20, w + 20), ys(-20, h + 20), small(0, 17);
  for (int i = 0; i < 300; ++i) {
    // Mostly the small blocks an image is drawn with, some of any size.
    int16_t x1 = static_cast<int16_t>(xs(rng)), y1 = static_cast<int16_t>(ys(rng));
    if (i % 3)
      cases.push_back({x1, y1, static_cast<int16_t>(x1 + small(rng)), static_cast<int16_t>(y1 + small(rng))});
    else
      cases.push_back({x1, y1, static_cast<int16_t>(xs(rng)), static_cast<int16_t>(ys(rng))});
  }
  return cases;
}

TEST_P(RectReference, FillsMatchThePixelModel) {
  std::mt19937 rng(1234);
  scramble(rng);
  model m(GetParam());
  m.load();
  for (const rect_case& r : cases_for(m.w, m.h, rng)) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2);
    const int16_t color = static_cast<int16_t>(rng() % 16);
    clear_traces();
    scr_fill_rect(r.x1, r.y1, r.x2, r.y2, color);
    m.fill(r, color);
    ASSERT_TRUE(m.matches_machine());
    expect_traces(true);
  }
}

TEST_P(RectReference, PixelsMatchThePixelModel) {
  std::mt19937 rng(99);
  scramble(rng);
  model m(GetParam());
  m.load();
  std::uniform_int_distribution<int> xs(-5, m.w + 5), ys(-5, m.h + 5);
  for (int i = 0; i < 3000; ++i) {
    const int16_t x = static_cast<int16_t>(xs(rng)), y = static_cast<int16_t>(ys(rng)),
                  color = static_cast<int16_t>(rng() % 16);
    SCOPED_TRACE(testing::Message() << x << "," << y);
    clear_traces();
    if (i % 2) {
      scr_put_pixel(x, y, color);
      m.set(m.clamp_x(x), m.clamp_y(y), color);
      ASSERT_TRUE(m.matches_machine());
      expect_traces(true);
    } else {
      ASSERT_EQ(scr_get_pixel(x, y), m.get(m.clamp_x(x), m.clamp_y(y)));
      expect_traces(false);
    }
  }
}

// The screen as the machine shows it (what the PNGs hold, and what the
// picture note compares with the file's replay) is every pixel as the
// driver reads it.
TEST_P(RectReference, TheShownScreenIsEveryPixelAsTheDriverReadsIt) {
  std::mt19937 rng(31);
  scramble(rng);
  screen_image shown;
  screen_capture(shown);
  ASSERT_EQ(shown.width, scr_width());
  ASSERT_EQ(shown.height, scr_height());
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      ASSERT_EQ(shown.pixels[static_cast<size_t>(y) * static_cast<size_t>(shown.width) + static_cast<size_t>(x)],
                scr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)))
          << x << "," << y;
}

TEST_P(RectReference, SavesAndRestoresMatchThePixelModel) {
  std::mt19937 rng(7);
  scramble(rng);
  model m(GetParam());
  m.load();
  for (const rect_case& r : cases_for(m.w, m.h, rng)) {
    SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2);
    const uint16_t size = scr_rect_size(r.x1, r.y1, r.x2, r.y2);
    // The saved bytes land in a buffer holding something else, past whose end nothing is written.
    std::vector<uint8_t> buf(size + 16u), want(size + 16u);
    for (uint8_t& b : buf) b = static_cast<uint8_t>(rng());
    want = buf;
    clear_traces();
    ASSERT_EQ(scr_save_rect(buf.data(), r.x1, r.y1, r.x2, r.y2), buf.data() + size);
    m.save(r, want);
    ASSERT_EQ(buf, want);
    expect_traces(false);
    // Back from other bytes, into a screen that has changed meanwhile.
    for (size_t i = 0; i < size; ++i) buf[i] = static_cast<uint8_t>(rng());
    scr_fill_rect(r.x2, r.y2, static_cast<int16_t>(r.x2 + 30), static_cast<int16_t>(r.y2 + 5),
                  static_cast<int16_t>(rng() % 8));
    m.load();
    clear_traces();
    ASSERT_EQ(scr_restore_rect(buf.data(), r.x1, r.y1, r.x2, r.y2), buf.data() + size);
    m.restore(r, buf);
    ASSERT_TRUE(m.matches_machine());
    expect_traces(true);
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, RectReference, ::testing::Values(MACHINE_PC, MACHINE_Z100),
                         [](const auto& info) { return info.param == MACHINE_PC ? "pc" : "z100"; });

struct MemRun : ::testing::Test {
  void SetUp() override {
    headless_begin("");
    machine_power_on(MACHINE_Z100, nullptr);
    machine_display_dirty = false;
  }
};

TEST_F(MemRun, AccessesAreCountedAsTheByteCallsCountThem) {
  // With the guard closed each access the run stands for is a fault, as
  // the byte calls make it; with it open, none.
  port_out(0xD8, 0x00);
  uint64_t before = machine_stats.guard_faults;
  uint8_t* run = mem_run(0xD000, 0x100, 10, 14, true);
  ASSERT_EQ(run, &z100_plane[1][0x100]);
  EXPECT_EQ(machine_stats.guard_faults - before, 14u);
  EXPECT_TRUE(machine_display_dirty);

  before = machine_stats.guard_faults;
  mem_fill(0xD000, 0x100, 0xAA, 10);
  mem_merge(0xD000, 0x10A, 0x55, 0x0F);
  EXPECT_EQ(machine_stats.guard_faults - before, 12u);

  machine_display_dirty = false;
  before = machine_stats.guard_faults;
  EXPECT_EQ(mem_run(0xE000, 0, 4, 4, false), &z100_plane[2][0]);
  EXPECT_EQ(machine_stats.guard_faults - before, 4u);
  EXPECT_FALSE(machine_display_dirty);

  port_out(0xD8, 0x78);
  before = machine_stats.guard_faults;
  EXPECT_NE(mem_run(0xC000, 0, 65536, 65536, true), nullptr);
  EXPECT_EQ(machine_stats.guard_faults, before);
}

TEST_F(MemRun, NullWithNothingCountedOffOneDevice) {
  port_out(0xD8, 0x00);
  machine_display_dirty = false;
  const uint64_t before = machine_stats.guard_faults;
  struct run_case {
    uint16_t seg, off;
    uint32_t count;
    bool write;
  };
  for (run_case c : {run_case{0xC000, 0xFFF0, 32, true},   // into the next plane
                     run_case{0xCFFF, 0x0008, 16, false},  // the same, from another segment
                     run_case{0xC400, 0xFFF0, 32, true},   // wraps its segment: byte by byte it leaves the plane
                     run_case{0xF000, 0x0000, 16, true},   // a write to the ROM
                     run_case{0x8000, 0x0000, 16, false},  // nothing there
                     run_case{0xC000, 0x0000, 0, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.seg << ":" << c.off << " " << c.count);
    EXPECT_EQ(mem_run(c.seg, c.off, c.count, c.count, c.write), nullptr);
  }
  // The planes' runs come all together or not at all.
  const uint16_t segs[3] = {0xC000, 0xD000, 0xB000};
  uint8_t* runs[3];
  EXPECT_FALSE(mem_runs(segs, 3, 0x100, 8, 8, true, runs));
  EXPECT_EQ(machine_stats.guard_faults, before);
  EXPECT_FALSE(machine_display_dirty);
  const uint16_t planes[3] = {0xC000, 0xD000, 0xE000};
  ASSERT_TRUE(mem_runs(planes, 3, 0x100, 8, 9, false, runs));
  EXPECT_EQ(runs[2], &z100_plane[2][0x100]);
  EXPECT_EQ(machine_stats.guard_faults - before, 27u);
  // The ROM can be read in one run.
  EXPECT_EQ(mem_run(0xF000, 0x10, 16, 16, false), &bios_rom[0x10]);
}

}  // namespace
