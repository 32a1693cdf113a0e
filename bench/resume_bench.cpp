// Resuming an interrupted picture whose lists hold as many pairs as a file
// may: the load reads them into the pair store, and the tracer goes on with
// them to the end of the image. Each case puts the pairs into one list, in
// ascending key order or shuffled; the pairs are neighbouring blocks all
// over the screen. The time of a resume should grow with the number of
// pairs as the file does, not with its square. "real" is a picture of the
// default view stopped in its last pass, for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/pid_tokens.h"
#include "bench/bench_dir.h"
#include "display/display.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "files/param_form.h"
#include "frontend/headless.h"
#include "frontend/session.h"
#include "machine/machine.h"
#include "shell/program.h"

namespace {

std::string read_all(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  std::string s;
  if (!f) return s;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

void write_all(const char* name, const std::string& data) {
  std::FILE* f = std::fopen(name, "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

void power_on(const std::string& script) {
  [[maybe_unused]] static const bool in_temp = enter_bench_dir();
  headless_session(MACHINE_PC, script);
  std::strcpy(pic_name, "DEFAULT");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
}

// The shipped PC view and bands.
void default_view() {
  x_min = -2.375f;
  x_max = 0.875f;
  y_min = -1.21875f;
  image_colors = 9;
  const int16_t colors[] = {0, 1, 2, 3, 1, 2, 3, 1, 0}, contours[] = {4, 5, 6, 8, 11, 16, 28, 150};
  for (int k = 0; k < 9; ++k) level_color[k] = colors[k];
  for (int k = 0; k < 8; ++k) contour[k] = contours[k];
  max_iter = 150;
}

// The default picture stopped at the n-th poll: DEFAULT.PID.
std::string stopped_picture(long n) {
  power_on("{poll " + std::to_string(n) + "}x");
  default_view();
  try {
    create_picture();
  } catch (const machine_halt&) {
  }
  return read_all("DEFAULT.PID");
}

// Pairs of neighbouring blocks of size s on the PC's screen, each pair in
// both directions, n of them.
std::vector<pid_pair> neighbours(int16_t s, long n) {
  std::vector<pid_pair> out;
  const int16_t steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int16_t y = 0; y < 200; y = static_cast<int16_t>(y + s))
    for (int16_t x = 0; x < 320; x = static_cast<int16_t>(x + s))
      for (const auto& d : steps) {
        const int16_t x2 = static_cast<int16_t>(x + d[0] * s), y2 = static_cast<int16_t>(y + d[1] * s);
        if (x2 < 0 || x2 >= 320 || y2 < 0 || y2 >= 200) continue;
        if (static_cast<long>(out.size()) < n) out.push_back({x, y, 1, x2, y2, 0});
      }
  return out;
}

const char* const list_names[6] = {"oldopl", "ucopl", "oplt", "fpl", "apl", "opl"};

// Resumes DEFAULT.PID to the end of the image; false when the load refused
// it or the program stopped.
bool resume() {
  power_on("\\r");
  try {
    load_flow();
  } catch (const machine_halt&) {
    return false;
  }
  return headless_transcript().find("file damaged") == std::string::npos;
}

void report(benchmark::State& state, const std::string& file) {
  double best = 0;
  bool resumed = true;
  for (auto _ : state) {
    write_all("DEFAULT.PID", file);
    const auto t0 = std::chrono::steady_clock::now();
    resumed = resume() && resumed;
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (best == 0 || t < best) best = t;
  }
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["best_ms"] = best * 1000;
  state.counters["resumed"] = resumed;
}

// range(0): the list; range(1): shuffled; range(2): the number of pairs.
void BM_crafted(benchmark::State& state) {
  const int list = static_cast<int>(state.range(0));
  const long n = state.range(2);
  const std::string like = stopped_picture(2);
  // In the last pass; the seeds (oldopl) are pairs of the pass before.
  std::vector<pid_pair> lists[6];
  lists[list] = neighbours(list == 0 ? 2 : 1, n);
  if (state.range(1)) std::shuffle(lists[list].begin(), lists[list].end(), std::mt19937(1));
  state.SetLabel(std::string(list_names[list]) + (state.range(1) ? " shuffled" : " ascending"));
  report(state, pid_interrupted(like, 160, 100, 8, 512, 1, lists));
}

void BM_real(benchmark::State& state) {
  state.SetLabel("real");
  report(state, stopped_picture(13000));
}

}  // namespace

BENCHMARK(BM_real)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_crafted)
    ->ArgsProduct({{0, 1, 4}, {0, 1}, {6144, 12288, PAIR_RESUMABLE}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
