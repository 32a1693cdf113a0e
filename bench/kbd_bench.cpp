// The non-waiting console query is made before every step of the image
// engine: with no key typed it must cost nanoseconds.
#include <benchmark/benchmark.h>
#include "frontend/headless.h"
#include "machine/machine.h"
#include "shell/shell.h"

static void BM_kbd_poll_no_key(benchmark::State& state) {
  headless_begin("{poll 2000000000}k");
  machine_power_on(MACHINE_PC, nullptr);
  kbd_key = 0;
  for (auto _ : state) {
    kbd_poll();
    machine_active = true;  // as a computation draws between its polls
    benchmark::DoNotOptimize(kbd_key);
  }
}
BENCHMARK(BM_kbd_poll_no_key);

static void BM_kbd_poll_key_pending(benchmark::State& state) {
  kbd_key = 'k';
  for (auto _ : state) {
    kbd_poll();
    benchmark::DoNotOptimize(kbd_key);
  }
  kbd_key = 0;
}
BENCHMARK(BM_kbd_poll_key_pending);
