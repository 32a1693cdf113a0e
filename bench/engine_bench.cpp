// The image engine against the same engine with the plain escape-time loop
// and against a plain per-pixel render of the same views with the same
// float rules, on the emulated machine without a front end. Counters per
// image:
//   points, iters           what the engine iterated (iters: steps of the
//                           plain loop for those points)
//   steps                   steps the engine's loops really ran (cycles cut
//                           short, counts computed ahead included)
//   best_seconds            the engine's best time for the image
//   plain_seconds           best time of the image with the plain loop and
//                           nothing computed ahead
//   plain_ratio             plain_seconds / best_seconds
//   px_points, px_iters     the per-pixel render with the plain loop
//   px_seconds              time of one per-pixel render
//   iter_ratio              px_iters / iters
//   speed_ratio             per-pixel time / engine time
//   gain_vs_iters           speed_ratio / iter_ratio (1 = the engine's gain
//                           is all its saving in iterations)
//   iterate_seconds         best time of the plain loop over exactly the
//                           points the plain image iterates
//   plain_iterate_share     iterate_seconds / plain_seconds
//   overhead_ns             what the plain image spends besides iterating,
//                           per point iterated
//   allowed_ns              what that may be per point for iterating to
//                           hold nine tenths of the plain image's time
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_dir.h"
#include "display/display.h"
#include "engine/count_threads.h"
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/orbit.h"
#include "files/param_form.h"
#include "machine/machine.h"
#include "shell/program.h"

namespace {

struct view {
  const char* name;
  float x_min, x_max, y_min;
};
const view views[] = {
    {"default", -2.375f, 0.875f, -1.21875f},
    {"inside", -0.95f, 0.05f, -0.55f},          // mostly the main cardioid and its bulb
    {"filament", -1.7921f, -1.7681f, -0.009f},  // the antenna's thin filaments
    {"wide", -2.5f, 1.0f, -1.27035f},           // the whole set as bench/compare_xaos.sh has it
    // Every block outside the set, so nearly nothing is iterated: what an
    // image costs whatever it shows (its file with the sync and rename
    // that replace it, the clearing of the screen, the passes).
    {"outside", 10.0f, 11.0f, 10.0f},
};

// The view with the machine's own default bands (those of its
// KORVITUS.CFG), the last one at the limit.
void set_view(const view& v, int16_t limit) {
  x_min = v.x_min;
  x_max = v.x_max;
  y_min = v.y_min;
  struct bands {
    int16_t colors;
    int16_t level_color[11], contour[10];
  };
  static const bands pc = {9, {0, 1, 2, 3, 1, 2, 3, 1, 0}, {4, 5, 6, 8, 11, 16, 28, 150}},
                     z100 = {11, {0, 1, 5, 4, 6, 2, 3, 7, 5, 1, 0}, {3, 4, 5, 6, 8, 11, 16, 25, 45, 200}};
  const bands& b = scr_colors() == 8 ? z100 : pc;
  image_colors = b.colors;
  for (int k = 0; k < b.colors; ++k) level_color[k] = b.level_color[k];
  for (int k = 0; k < b.colors - 1; ++k) contour[k] = b.contour[k];
  contour[b.colors - 2] = limit;
  max_iter = limit;
}

void power_on(machine_kind kind) {
  [[maybe_unused]] static const bool in_temp = enter_bench_dir();
  machine_power_on(kind, nullptr);
  scr_unbind();
  scr_setup();
  std::strcpy(pic_name, "BENCH");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long points_seen;
std::vector<float> watched;
void count_point() { ++points_seen; }
void record_point() {
  watched.push_back(eval.cur_cx);
  watched.push_back(eval.cur_cy);
}

// Every pixel iterated with the plain loop and drawn in its level's colour.
void pixel_render() {
  const int16_t w = scr_width(), h = scr_height();
  for (int16_t y = 0; y < h; ++y)
    for (int16_t x = 0; x < w; ++x) {
      eval.cur_px = x;
      eval.cur_py = y;
      pixel_to_point();
      iterate_plain();
      scr_put_pixel(x, y, level_color[eval.cur_level]);
    }
}

void BM_image(benchmark::State& state) {
  const view& v = views[state.range(0)];
  const int16_t limit = static_cast<int16_t>(state.range(1));
  power_on(state.range(2) ? MACHINE_Z100 : MACHINE_PC);
  long images = 0;
  double engine_seconds = 0, engine_best = 0;
  uint64_t iters = 0, steps = 0;
  points_seen = 0;
  iterate_watch = count_point;
  for (auto _ : state) {
    set_view(v, limit);
    const uint64_t before = machine_stats.iterations, steps_before = orbit_steps;
    const auto t0 = std::chrono::steady_clock::now();
    create_picture();
    const double t = seconds_since(t0);
    count_jobs_wait();  // the helpers' steps of orbits the picture never asked for
    engine_seconds += t;
    if (images == 0 || t < engine_best) engine_best = t;
    iters = machine_stats.iterations - before;
    steps = orbit_steps - steps_before;
    ++images;
  }
  const double points = static_cast<double>(points_seen) / images;
  const double engine_time = engine_seconds / images;
  iterate_watch = nullptr;

  // The same image with the plain loop, as often as the fast one ran (at
  // least 3 times); the best times of both are set side by side, which
  // leaves out what other work on the machine adds.
  iterate_plain_only = 1;
  double plain_time = 0;
  for (long k = 0; k < std::max(images, 3L); ++k) {
    set_view(v, limit);
    const auto t0 = std::chrono::steady_clock::now();
    create_picture();
    const double t = seconds_since(t0);
    if (k == 0 || t < plain_time) plain_time = t;
  }
  iterate_plain_only = 0;

  // The plain loop alone over exactly the points the plain image iterates,
  // in its order: the share of the plain image's time spent in iterate.
  watched.clear();
  iterate_watch = record_point;
  iterate_plain_only = 1;
  set_view(v, limit);
  create_picture();
  iterate_plain_only = 0;
  iterate_watch = nullptr;
  const std::vector<float> pts = watched;
  // Its best round, as the images' best is taken.
  double iterate_time = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int round = 0; round < 3 || seconds_since(t0) < 0.2; ++round) {
    const auto r0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < pts.size(); i += 2) {
      eval.cur_cx = pts[i];
      eval.cur_cy = pts[i + 1];
      iterate_plain();
    }
    const double t = seconds_since(r0);
    if (round == 0 || t < iterate_time) iterate_time = t;
  }

  // The per-pixel render of the same view.
  const uint64_t before = machine_stats.iterations;
  pixel_render();
  const double px_iters = static_cast<double>(machine_stats.iterations - before);
  t0 = std::chrono::steady_clock::now();
  int rounds = 0;
  do {
    pixel_render();
    ++rounds;
  } while (seconds_since(t0) < 0.3);
  const double px_time = seconds_since(t0) / rounds;

  state.counters["points"] = points;
  state.counters["iters"] = static_cast<double>(iters);
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["best_seconds"] = engine_best;
  state.counters["plain_seconds"] = plain_time;
  state.counters["plain_ratio"] = plain_time / engine_best;
  state.counters["px_points"] = static_cast<double>(scr_width()) * scr_height();
  state.counters["px_iters"] = px_iters;
  state.counters["px_seconds"] = px_time;
  state.counters["iter_ratio"] = px_iters / static_cast<double>(iters);
  state.counters["speed_ratio"] = px_time / engine_time;
  state.counters["gain_vs_iters"] = (px_time / engine_time) / (px_iters / static_cast<double>(iters));
  state.counters["iterate_seconds"] = iterate_time;
  state.counters["plain_iterate_share"] = iterate_time / plain_time;
  state.counters["overhead_ns"] = (plain_time - iterate_time) / points * 1e9;
  state.counters["allowed_ns"] = iterate_time / 9 / points * 1e9;
}

// The engine's images alone (the fast paths, nothing else run): the one to
// profile.
void BM_engine(benchmark::State& state) {
  power_on(state.range(2) ? MACHINE_Z100 : MACHINE_PC);
  for (auto _ : state) {
    set_view(views[state.range(0)], static_cast<int16_t>(state.range(1)));
    create_picture();
  }
}

// The same images with the plain loop and nothing computed ahead: the one to
// profile for what the tracer costs besides iterating.
void BM_plain(benchmark::State& state) {
  power_on(state.range(2) ? MACHINE_Z100 : MACHINE_PC);
  iterate_plain_only = 1;
  for (auto _ : state) {
    set_view(views[state.range(0)], static_cast<int16_t>(state.range(1)));
    create_picture();
  }
  iterate_plain_only = 0;
}

BENCHMARK(BM_plain)
    ->ArgNames({"view", "max_iter", "z100"})
    ->ArgsProduct({{0, 1, 2, 4}, {100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_engine)
    ->ArgNames({"view", "max_iter", "z100"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_image)
    ->ArgNames({"view", "max_iter", "z100"})
    ->ArgsProduct({{0, 1, 2}, {100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
