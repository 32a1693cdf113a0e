// What a recording costs: the machine's default picture at full speed,
// created with the headless front end as it is, and again while it is
// recorded (KORVITUS_RECORD's recorder on the same front end), side by side
// in one run. The recorded image's time runs until the GIF is complete on
// the disk under its name (its directory's entry goes to the disk soon
// after, on the disk's thread, as the picture file's does in both). Counters:
//   plain_ms, recorded_ms   one image, mean over the rounds
//   ratio                   recorded / plain time, the median of the rounds'
//                           (target <= 1.25); a round is one of each, side
//                           by side, so that a slow stretch of a shared
//                           computer falls on both
//   cpu_ratio               the same for the processor time of the machine's
//                           own thread (what the recording costs it, apart
//                           from the other threads and the disk)
//   start_ms                the recording's start (its file and threads)
//   draw_ms                 the image itself while it is recorded
//   stop_ms                 from the image's end to the whole file on the disk
//                           under its name
//   frames                  frames the recording of one image holds
//   gif_kb                  its size
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_dir.h"
#include "display/display.h"
#include "engine/flows.h"
#include "files/param_form.h"
#include "frontend/headless.h"
#include "frontend/record.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "shell/program.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A fresh directory holding the default configuration of the machine.
bool enter_work_dir(machine_kind kind) { return enter_bench_dir(kind == MACHINE_Z100 ? "z100" : "pc"); }

// The machine on with the headless front end, the driver bound, the
// default parameters loaded.
void power_on(machine_kind kind) {
  // A key only at the two-billionth query: never, within one image.
  headless_begin("{poll 2000000000}x");
  machine_power_on(kind, nullptr);
  scr_unbind();
  scr_setup();
  param_load_cfg();
  std::strcpy(pic_name, "BENCH");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
}

double start_seconds, draw_seconds, stop_seconds, cpu_seconds;
double one_image(machine_kind kind, bool recorded, long& frames, long& bytes) {
  power_on(kind);
  record_attach();
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = thread_seconds();
  std::string why;
  if (recorded && !record_start("bench.gif", record_settings(), why)) return 0;
  const auto t05 = std::chrono::steady_clock::now();
  if (recorded) start_seconds += seconds_since(t0);
  create_picture();
  const auto t1 = std::chrono::steady_clock::now();
  if (recorded) draw_seconds += seconds_since(t05);
  if (recorded) record_stop();
  if (recorded) stop_seconds += seconds_since(t1);
  const double seconds = seconds_since(t0);
  cpu_seconds = thread_seconds() - c0;
  if (recorded) {
    std::error_code ec;
    bytes = static_cast<long>(std::filesystem::file_size("bench.gif", ec));
    // The frames as giflib reads them (outside the times).
    int err = 0;
    frames = 0;
    if (GifFileType* gif = DGifOpenFileName("bench.gif", &err)) {
      if (DGifSlurp(gif) == GIF_OK) frames = gif->ImageCount;
      DGifCloseFile(gif, &err);
    }
  }
  return seconds;
}

void BM_recording(benchmark::State& state) {
  const machine_kind kind = state.range(0) ? MACHINE_Z100 : MACHINE_PC;
  record_settings_from_env();  // KORVITUS_RECORD_FPS and KORVITUS_RECORD_SCALE, to compare
  if (!enter_work_dir(kind)) {
    state.SkipWithError("cannot set up a directory with the default configuration");
    return;
  }
  double plain = 0, recorded = 0, plain_cpu = 0, recorded_cpu = 0;
  std::vector<double> ratios;
  long frames = 0, bytes = 0, rounds = 0;
  one_image(kind, true, frames, bytes);  // caches warm
  start_seconds = draw_seconds = stop_seconds = 0;
  for (auto _ : state) {
    const double p = one_image(kind, false, frames, bytes);
    plain_cpu += cpu_seconds;
    const double r = one_image(kind, true, frames, bytes);
    recorded_cpu += cpu_seconds;
    plain += p;
    recorded += r;
    ratios.push_back(r / p);
    ++rounds;
  }
  state.counters["plain_ms"] = plain / rounds * 1000;
  state.counters["recorded_ms"] = recorded / rounds * 1000;
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["cpu_ratio"] = recorded_cpu / plain_cpu;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["start_ms"] = start_seconds / rounds * 1000;
  state.counters["draw_ms"] = draw_seconds / rounds * 1000;
  state.counters["stop_ms"] = stop_seconds / rounds * 1000;
  state.counters["gif_kb"] = static_cast<double>(bytes) / 1024;
}

}  // namespace

// 0: the PC, 1: the Z-100, each with its default configuration.
BENCHMARK(BM_recording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
