// The window front end against the headless one, side by side in one run:
// each round computes the same image once with each front end bound to the
// machine. Run it where a display can be opened (under Xvfb:
// bench/frontend_idle.sh starts one); without a display SDL's offscreen
// driver stands in, which shows the cost of the front end's clock checks
// and frames but not of a real X server.
// Counters:
//   headless_ms, window_ms   one image, mean over the rounds
//   ratio                    window time over headless time (target <= 1.10)
//   captures                 pictures the machine handed over during one image
//   frames                   frames the window presented (on its own thread)
//   ms_per_capture           the machine's extra time per picture handed over
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_dir.h"
#include "display/display.h"
#include "engine/flows.h"
#include "files/param_form.h"
#include "frontend/headless.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "shell/program.h"
#ifdef KORVITUS_HAVE_WINDOW
#include "frontend/window.h"
#endif

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A fresh directory holding the default configuration of the PC, once.
bool enter_work_dir() {
  static const bool entered = enter_bench_dir("pc");
  return entered;
}

// The machine on, the driver bound, the default parameters loaded; the
// last contour (the iteration limit) as asked.
void power_on(int16_t limit) {
  machine_power_on(MACHINE_PC, nullptr);
  scr_unbind();
  scr_setup();
  param_load_cfg();
  if (limit) {
    contour[image_colors - 2] = limit;
    max_iter = limit;
  }
  std::strcpy(pic_name, "BENCH");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
}

int16_t image_limit;
double image_seconds;

// One image on the machine as it is bound; returns 0 for window_run.
int one_image() {
  const frontend_link* link = frontend;
  power_on(image_limit);
  frontend = link;
  const auto t0 = std::chrono::steady_clock::now();
  create_picture();
  image_seconds = seconds_since(t0);
  return 0;
}

void BM_window_vs_headless(benchmark::State& state) {
#ifndef KORVITUS_HAVE_WINDOW
  state.SkipWithError("the window front end is not part of this build");
  return;
#else
  if (!enter_work_dir()) {
    state.SkipWithError("cannot set up a directory with config/pc/KORVITUS.CFG");
    return;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  static const frontend_link* window_link = nullptr;
  image_limit = static_cast<int16_t>(state.range(0));
  if (!window_link) {
    std::string why;
    if (!window_begin(why)) {
      state.SkipWithError(("no window: " + why).c_str());
      return;
    }
    window_link = frontend;
  }
  // The headless front end with a key it gives only at the two-billionth
  // query: never, within one image.
  headless_begin("{poll 2000000000}x");
  const frontend_link* headless_link = frontend;
  double headless = 0, window = 0;
  long frames = 0, captures = 0, rounds = 0;
  frontend = window_link;
  window_run(one_image);  // the window shows, caches are warm
  for (auto _ : state) {
    frontend = headless_link;
    one_image();
    headless += image_seconds;
    const long frames_before = window_frames, captures_before = window_captures;
    frontend = window_link;
    window_run(one_image);
    window += image_seconds;
    frames += window_frames - frames_before;
    captures += window_captures - captures_before;
    ++rounds;
  }
  state.counters["headless_ms"] = headless / rounds * 1000;
  state.counters["window_ms"] = window / rounds * 1000;
  state.counters["ratio"] = window / headless;
  state.counters["frames"] = static_cast<double>(frames) / rounds;
  state.counters["captures"] = static_cast<double>(captures) / rounds;
  state.counters["ms_per_capture"] = captures ? (window - headless) / captures * 1000 : 0;
#endif
}

}  // namespace

// 0: the default configuration as it is (iteration limit 150); then deeper
// limits, for images long enough to be watched frame by frame.
BENCHMARK(BM_window_vs_headless)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
