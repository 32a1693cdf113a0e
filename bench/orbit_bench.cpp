// The counting kernels alone: every pixel of a view's 320 x 200 grid (its
// point as pixel_point has it) counted through the lane pool, with the
// queue kept full, on each kernel this processor has (0 the lane loop, 1
// AVX2, 2 AVX-512). Counters: steps the lanes ran, lane steps per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/lane_pool.h"
#include "engine/orbit.h"

namespace {

struct grid {
  float x_min, step_x, y_max, step_y;
};
const grid views[] = {
    {-2.375f, 3.25f / 319, 1.21875f, 2.4375f / 199},  // the whole set
    {-0.95f, 1.0f / 319, 0.55f, 1.1f / 199},          // mostly inside
};

long counted;
void tally(int16_t, int16_t, float, float, int16_t count) { counted += count; }

void BM_lanes(benchmark::State& state) {
  const grid& g = views[state.range(0)];
  const auto limit = static_cast<int16_t>(state.range(1));
  const auto kernel = static_cast<orbit_kernel>(state.range(2));
  if (!orbit_kernel_available(kernel)) {
    state.SkipWithError("this processor has not got the kernel");
    return;
  }
  orbit_batch_kernel = kernel;
  std::vector<float> cx, cy;
  for (int y = 0; y < 200; y += 2)
    for (int x = 0; x < 320; x += 2) {
      cx.push_back(static_cast<float>(g.x_min + x * static_cast<double>(g.step_x)));
      cy.push_back(static_cast<float>(g.y_max - y * static_cast<double>(g.step_y)));
    }
  const uint64_t steps0 = orbit_steps;
  for (auto _ : state) {
    lanes_clear();
    for (size_t i = 0; i < cx.size(); ++i) {
      lanes_make_room(1, limit, tally);
      lanes_queue(0, 0, cx[i], cy[i], false);
    }
    lanes_drain(limit, tally);
    int16_t n = lanes_count(0, 0, 0.0f, 0.0f, false, limit, tally);
    benchmark::DoNotOptimize(n);
  }
  state.counters["steps"] = static_cast<double>(orbit_steps - steps0) / static_cast<double>(state.iterations());
  state.counters["lane_steps_per_s"] =
      benchmark::Counter(static_cast<double>(orbit_steps - steps0), benchmark::Counter::kIsRate);
  orbit_batch_kernel = orbit_best_kernel();
}

}  // namespace

BENCHMARK(BM_lanes)
    ->ArgNames({"view", "limit", "kernel"})
    ->ArgsProduct({{0, 1}, {1000, 10000}, {ORBIT_LANE_LOOP, ORBIT_AVX2, ORBIT_AVX512}})
    ->Unit(benchmark::kMillisecond);
