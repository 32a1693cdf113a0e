// The Z-100 driver's drawing: every evaluated block of an image is one
// fill and one pixel read, and the menu bar and zoom box save and restore
// rectangles; each goes through three planes and the video guard.
#include <benchmark/benchmark.h>
#include <vector>
#include "display/display.h"
#include "frontend/headless.h"
#include "machine/machine.h"

namespace {

void z100_bound() {
  headless_begin("");
  machine_power_on(MACHINE_Z100, nullptr);
  scr_unbind();
  scr_setup();
}

void BM_z100_fill_block(benchmark::State& state) {
  z100_bound();
  const int16_t size = static_cast<int16_t>(state.range(0));
  int16_t x = 0, y = 0, c = 0;
  for (auto _ : state) {
    scr_fill_rect(x, y, static_cast<int16_t>(x + size - 1), static_cast<int16_t>(y + size - 1), c);
    x = static_cast<int16_t>((x + size) % 640);
    if (x == 0) y = static_cast<int16_t>((y + size) % 225);
    c = static_cast<int16_t>((c + 1) & 7);
  }
}
BENCHMARK(BM_z100_fill_block)->Arg(1)->Arg(4)->Arg(16)->Arg(1024);

void BM_z100_get_pixel(benchmark::State& state) {
  z100_bound();
  int16_t x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scr_get_pixel(x, 100));
    x = static_cast<int16_t>((x + 7) % 640);
  }
}
BENCHMARK(BM_z100_get_pixel);

void BM_z100_save_restore_bar(benchmark::State& state) {
  z100_bound();
  std::vector<uint8_t> buf(scr_rect_size(0, 0, 639, 19));
  for (auto _ : state) {
    scr_save_rect(buf.data(), 0, 0, 639, 19);
    scr_restore_rect(buf.data(), 0, 0, 639, 19);
  }
}
BENCHMARK(BM_z100_save_restore_bar);

}  // namespace
