// The fast escape-time counts against the plain loop: every pixel of five
// views at five limits, orbits that settle on a cycle, and whole images
// (files, screens, the points iterated and their order) with and without
// the fast paths.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/count_threads.h"
#include "engine/eval.h"
#include "engine/eval_ahead.h"
#include "engine/orbit.h"
#include "engine_fixture.h"
#include "machine/memory.h"

namespace {

struct plane_view {
  const char* name;
  float x_min, x_max, y_min;
};

// 320 x 200 views; the imaginary range follows from the screen's shape as
// the parameter form derives it.
const plane_view views[] = {
    {"default", -2.375f, 0.875f, -1.21875f},
    {"cardioid", -0.5f, 0.1f, -0.2f},           // all inside the main cardioid
    {"filament", -1.7921f, -1.7681f, -0.009f},  // the antenna's thin filaments
    {"bulb", -1.3f, -0.7f, -0.225f},            // around the period-2 bulb
    // Pixels one or two float steps apart in seahorse valley.
    {"deep", -0.7436502f, -0.7436311f, 0.1318255f},
};
const int16_t limits[] = {1, 2, 100, 1000, 32767};

void set_geometry(const plane_view& v) {
  x_min = v.x_min;
  x_max = v.x_max;
  y_min = v.y_min;
  y_max = static_cast<float>((static_cast<double>(x_max) - x_min) * 200 / (320 * static_cast<double>(0.8333f)) + y_min);
  step_x = static_cast<float>((static_cast<double>(x_max) - x_min) / 319);
  step_y = static_cast<float>((static_cast<double>(y_max) - y_min) / 199);
}

class every_pixel : public ::testing::TestWithParam<int> {};

// The kernels this processor can run.
std::vector<orbit_kernel> kernels() {
  std::vector<orbit_kernel> out;
  for (int k = 0; k < ORBIT_KERNELS; ++k)
    if (orbit_kernel_available(static_cast<orbit_kernel>(k))) out.push_back(static_cast<orbit_kernel>(k));
  return out;
}
const char* const kernel_names[] = {"lane loop", "AVX2", "AVX-512"};

// Every pixel through the lanes of the batch, a lane taking the next
// pixel as soon as it is free, so that each orbit shares the batch with
// ever other ones, on the given kernel. Returns the pixels whose count is
// not the plain one.
long batch_mismatches(const std::vector<int16_t>& plain, int16_t limit, orbit_kernel kernel, const char* name) {
  orbit_batch_kernel = kernel;
  orbit_batch b;
  int lane_pixel[ORBIT_LANES];
  int next = 0;
  long mismatches = 0;
  auto load = [&](int k) {
    float cx, cy;
    pixel_point(static_cast<int16_t>(next % 320), static_cast<int16_t>(next / 320), cx, cy);
    orbit_batch_load(b, k, cx, cy);
    lane_pixel[k] = next++;
  };
  for (int k = 0; k < ORBIT_LANES; ++k) load(k);
  while (b.active != 0) {
    int16_t counts[ORBIT_LANES];
    const uint32_t done = orbit_batch_run(b, limit, counts);
    for (int k = 0; k < ORBIT_LANES; ++k) {
      if (!(done >> k & 1)) continue;
      const int p = lane_pixel[k];
      if (counts[k] != plain[p] && ++mismatches <= 5)
        ADD_FAILURE() << name << " limit " << limit << " " << kernel_names[kernel] << " pixel " << p % 320 << ","
                      << p / 320 << ": plain " << plain[p] << " batch " << counts[k];
      if (next < 320 * 200) load(k);
    }
  }
  orbit_batch_kernel = orbit_best_kernel();
  return mismatches;
}

TEST_P(every_pixel, FastCountsAreThePlainCounts) {
  const plane_view& v = views[GetParam()];
  set_geometry(v);
  long inside = 0, mismatches = 0;
  for (const int16_t limit : limits) {
    std::vector<int16_t> plain(320 * 200);
    for (int16_t py = 0; py < 200; ++py)
      for (int16_t px = 0; px < 320; ++px) {
        float cx, cy;
        pixel_point(px, py, cx, cy);
        plain[py * 320 + px] = orbit_count_plain(cx, cy, limit);
      }
    for (int16_t py = 0; py < 200; ++py) {
      const int16_t* plain_row = &plain[py * 320];
      for (int16_t px = 0; px < 320; ++px) {
        float cx, cy;
        pixel_point(px, py, cx, cy);
        const int16_t plain = plain_row[px];
        const int16_t fast = orbit_count(cx, cy, limit);
        if (limit == 32767 && plain == limit) ++inside;
        if (fast != plain && ++mismatches <= 10)
          ADD_FAILURE() << v.name << " limit " << limit << " pixel " << px << "," << py << ": plain " << plain
                        << " fast " << fast;
      }
    }
    for (const orbit_kernel kernel : kernels()) mismatches += batch_mismatches(plain, limit, kernel, v.name);
  }
  EXPECT_EQ(mismatches, 0);
  // Each view but the filaments has points inside the set, which the
  // cycle test is there for.
  if (std::strcmp(v.name, "filament") != 0) {
    EXPECT_GT(inside, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(views, every_pixel, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(views[p.param].name); });

TEST(orbit, CyclesEndTheCountEarly) {
  struct row {
    float cx, cy;
    int16_t limit, count;
    uint64_t most_steps;  // the fast loop stops within these
  } rows[] = {
      {0.0f, 0.0f, 32767, 32767, 4},            // fixed at 0
      {-1.0f, 0.0f, 32767, 32767, 8},           // 0, -1, 0, -1, ...
      {-0.1f, 0.1f, 32767, 32767, 200},         // settles on the attracting fixed point
      {-1.0f, 0.05f, 32767, 32767, 2000},       // inside the period-2 bulb
      {-1.7548777f, 0.0f, 32767, 32767, 4000},  // the period-3 window
      {0.0f, 0.0f, 1, 1, 1},                    // a limit of 1 or less gives 1
      {0.0f, 0.0f, 0, 1, 1},
      {0.0f, 0.0f, -7, 1, 1},
      {-1.0f, 0.0f, 2, 2, 2},
      {1.0f, 0.0f, 32767, 2, 3},        // escapes: 1, 2
      {0.25f, 0.0f, 1000, 1000, 1000},  // creeps towards 1/2: no cycle within the limit
  };
  for (const row& r : rows) {
    orbit_steps = 0;
    EXPECT_EQ(orbit_count(r.cx, r.cy, r.limit), r.count) << r.cx << "," << r.cy << " limit " << r.limit;
    EXPECT_LE(orbit_steps, r.most_steps) << r.cx << "," << r.cy << " limit " << r.limit;
    EXPECT_EQ(orbit_count_plain(r.cx, r.cy, r.limit), r.count) << r.cx << "," << r.cy;
  }
}

TEST(orbit, BatchLanesEndApart) {
  // Lanes that escape at once beside lanes that run to a cycle or to the
  // limit, in every lane position, on every kernel.
  const float pts[][2] = {{3.0f, 0.0f}, {-0.1f, 0.1f}, {0.25f, 0.0f}, {-0.75f, 0.01f}, {-2.0f, 0.0f}};
  for (const orbit_kernel kernel : kernels()) {
    orbit_batch_kernel = kernel;
    for (const int16_t limit : {static_cast<int16_t>(-3), static_cast<int16_t>(0), static_cast<int16_t>(1),
                                static_cast<int16_t>(3), static_cast<int16_t>(500), static_cast<int16_t>(32767)})
      for (int shift = 0; shift < 5; ++shift) {
        orbit_batch b;
        for (int k = 0; k < ORBIT_LANES; ++k) orbit_batch_load(b, k, pts[(k + shift) % 5][0], pts[(k + shift) % 5][1]);
        uint32_t seen = 0;
        while (b.active != 0) {
          int16_t counts[ORBIT_LANES];
          const uint32_t done = orbit_batch_run(b, limit, counts);
          EXPECT_NE(done, 0u);
          EXPECT_EQ(done & seen, 0u);
          seen |= done;
          for (int k = 0; k < ORBIT_LANES; ++k) {
            const auto& p = pts[(k + shift) % 5];
            if (done >> k & 1) {
              EXPECT_EQ(counts[k], orbit_count_plain(p[0], p[1], limit))
                  << p[0] << "," << p[1] << " limit " << limit << " lane " << k << " " << kernel_names[kernel];
            }
          }
        }
        EXPECT_EQ(seen, (1u << ORBIT_LANES) - 1);
        int16_t counts[ORBIT_LANES];
        EXPECT_EQ(orbit_batch_run(b, limit, counts), 0u);  // nothing left to step
      }
  }
  orbit_batch_kernel = orbit_best_kernel();
}

TEST(orbit, OrbitsMovedBetweenBatchesKeepTheirCounts) {
  // Two batches at different places in their rounds; after every run of
  // one, its lanes still under way move to the other's free lanes (as the
  // helpers take over the calling thread's orbits): a strip across the
  // set's edge, inside, outside and slow orbits, on every kernel.
  constexpr int POINTS = 3000;
  auto point = [](int i, float& cx, float& cy) {
    cx = -2.1f + 0.00091f * static_cast<float>(i * 7 % POINTS);
    cy = 0.0031f * static_cast<float>(i % 97);
  };
  for (const orbit_kernel kernel : kernels())
    for (const int16_t limit : {static_cast<int16_t>(50), static_cast<int16_t>(3000), static_cast<int16_t>(32767)}) {
      orbit_batch_kernel = kernel;
      orbit_batch batch[2];
      batch[1].phase = 7;
      int point_of[2][ORBIT_LANES];
      int next = 0, found = 0, wrong = 0, moved = 0;
      for (int turn = 0; found < POINTS; turn ^= 1) {
        orbit_batch &b = batch[turn], &other = batch[turn ^ 1];
        for (uint32_t free = ~b.active & 0xffffu; free != 0 && next < POINTS; free &= free - 1) {
          float cx, cy;
          point(next, cx, cy);
          orbit_batch_load(b, __builtin_ctz(free), cx, cy);
          point_of[turn][__builtin_ctz(free)] = next++;
        }
        int16_t counts[ORBIT_LANES];
        for (uint32_t done = orbit_batch_run(b, limit, counts); done != 0; done &= done - 1) {
          const int k = __builtin_ctz(done);
          float cx, cy;
          point(point_of[turn][k], cx, cy);
          wrong += counts[k] != orbit_count_plain(cx, cy, limit);
          ++found;
        }
        for (uint32_t free = ~other.active & 0xffffu; free != 0 && b.active != 0; free &= free - 1) {
          const int from = __builtin_ctz(b.active), to = __builtin_ctz(free);
          orbit_batch_place(other, to, orbit_batch_lift(b, from));
          point_of[turn ^ 1][to] = point_of[turn][from];
          ++moved;
        }
      }
      EXPECT_EQ(wrong, 0) << "limit " << limit << " " << kernel_names[kernel];
      EXPECT_GT(moved, POINTS / 4) << "limit " << limit << " " << kernel_names[kernel];
    }
  orbit_batch_kernel = orbit_best_kernel();
}

TEST(orbit, OneLaneInAnyPosition) {
  // The batch steps only the lanes up to the last one under way: a lone
  // orbit counts the same in every lane, and so do two far apart, on every
  // kernel.
  const float pts[][2] = {{-0.1f, 0.1f}, {0.3f, 0.5f}, {-0.75f, 0.01f}, {0.26f, 0.0f}};
  for (const orbit_kernel kernel : kernels())
    for (const auto& p : pts)
      for (int k = 0; k < ORBIT_LANES; ++k)
        for (const int other : {-1, 0, ORBIT_LANES - 1}) {
          orbit_batch_kernel = kernel;
          orbit_batch b;
          orbit_batch_load(b, k, p[0], p[1]);
          if (other >= 0 && other != k) orbit_batch_load(b, other, 3.0f, 0.0f);
          int16_t got = -1;
          while (b.active != 0) {
            int16_t counts[ORBIT_LANES];
            if (orbit_batch_run(b, 1000, counts) >> k & 1) got = counts[k];
          }
          EXPECT_EQ(got, orbit_count_plain(p[0], p[1], 1000))
              << p[0] << "," << p[1] << " lane " << k << " beside " << other << " " << kernel_names[kernel];
        }
  orbit_batch_kernel = orbit_best_kernel();
}

TEST(orbit, KeptCountsServeTheirOwnPointAndLimitOnly) {
  // Pixels of a view around the period-2 bulb: inside, outside, slow.
  set_geometry(views[3]);
  eval_ahead_forget();
  for (const int16_t limit :
       {static_cast<int16_t>(200), static_cast<int16_t>(201), static_cast<int16_t>(2), static_cast<int16_t>(200)})
    for (int16_t px = 0; px < 320; px = static_cast<int16_t>(px + 37)) {
      float cx, cy;
      pixel_point(px, 100, cx, cy);
      const int16_t plain = orbit_count_plain(cx, cy, limit);
      EXPECT_EQ(eval_ahead_count(px, 100, cx, cy, limit), plain) << cx << "," << cy << " limit " << limit;
      // Asked again, the count is the kept one: no step is taken.
      uint64_t steps = orbit_steps;
      EXPECT_EQ(eval_ahead_count(px, 100, cx, cy, limit), plain) << cx << "," << cy << " limit " << limit;
      EXPECT_EQ(orbit_steps, steps);
      // Another point with that pixel in the registers is counted, each
      // time, and leaves the pixel's own count in place.
      const float other = cx + 0.25f;
      EXPECT_EQ(eval_ahead_count(px, 100, other, cy, limit), orbit_count_plain(other, cy, limit)) << other;
      steps = orbit_steps;
      EXPECT_EQ(eval_ahead_count(px, 100, other, cy, limit), orbit_count_plain(other, cy, limit)) << other;
      EXPECT_GT(orbit_steps, steps);
      steps = orbit_steps;
      EXPECT_EQ(eval_ahead_count(px, 100, cx, cy, limit), plain) << cx << "," << cy << " limit " << limit;
      EXPECT_EQ(orbit_steps, steps);
    }
  // A new image forgets every count.
  float cx, cy;
  pixel_point(160, 100, cx, cy);
  const int16_t plain = orbit_count_plain(cx, cy, 200);
  EXPECT_EQ(eval_ahead_count(160, 100, cx, cy, 200), plain);
  uint64_t before = orbit_steps;
  EXPECT_EQ(eval_ahead_count(160, 100, cx, cy, 200), plain);
  EXPECT_EQ(orbit_steps, before);
  eval_ahead_forget();
  EXPECT_EQ(eval_ahead_count(160, 100, cx, cy, 200), plain);
  EXPECT_GT(orbit_steps, before);
  // Pixels outside the table: counted every time.
  before = orbit_steps;
  EXPECT_EQ(eval_ahead_count(-1, 9, -0.1f, 0.1f, 200), 200);
  EXPECT_EQ(eval_ahead_count(-1, 9, -0.1f, 0.1f, 200), 200);
  EXPECT_GT(orbit_steps, before);
}

// Whole images with the fast paths against the same images with the plain
// loop and nothing computed ahead.
struct images : engine_machine {
  struct result {
    std::string pid;
    std::vector<uint8_t> screen;
    uint64_t iterations = 0;
    std::vector<float> points;  // every point iterated, in order
  };
  static std::vector<float>* watched;
  static void watch() {
    watched->push_back(eval.cur_cx);
    watched->push_back(eval.cur_cy);
  }
  result run(const view_params& v, machine_kind kind, bool plain, long poll = 0) {
    result r;
    watched = &r.points;
    power_on(poll > 0 ? "{poll " + std::to_string(poll) + "}x" : "", kind);
    iterate_plain_only = plain ? 1 : 0;
    iterate_watch = watch;
    const uint64_t before = machine_stats.iterations;
    EXPECT_EQ(create(v), 0);
    if (poll > 0) {
      power_on("", kind);
      EXPECT_EQ(resume(""), 0);
    }
    r.iterations = machine_stats.iterations - before;
    iterate_watch = nullptr;
    iterate_plain_only = 0;
    r.pid = pid();
    if (kind == MACHINE_PC) {
      r.screen.assign(cga_ram, cga_ram + sizeof cga_ram);
    } else {
      for (const auto& plane : z100_plane) r.screen.insert(r.screen.end(), plane, plane + sizeof plane);
    }
    return r;
  }
  void TearDown() override {
    iterate_watch = nullptr;
    iterate_plain_only = 0;
    engine_machine::TearDown();
  }
  void expect_same(const view_params& v, machine_kind kind, long poll = 0) {
    expect_as_plain(run(v, kind, true, poll), v, kind, poll);
  }
  // The image with the fast paths as they are set now against the plain one.
  void expect_as_plain(const result& plain, const view_params& v, machine_kind kind, long poll = 0) {
    const result fast = run(v, kind, false, poll);
    const std::string where = "view " + std::to_string(v.x_min) + ".." + std::to_string(v.x_max) + " " +
                              std::to_string(v.y_min) + " limit " + std::to_string(v.contours.back()) +
                              (kind == MACHINE_PC ? " PC" : " Z-100") + " poll " + std::to_string(poll);
    EXPECT_TRUE(fast.pid == plain.pid) << where << ": picture files of " << fast.pid.size() << " and "
                                       << plain.pid.size() << " bytes differ";
    EXPECT_TRUE(fast.screen == plain.screen) << where;
    EXPECT_EQ(fast.iterations, plain.iterations) << where;
    EXPECT_TRUE(fast.points == plain.points)
        << where << ": " << fast.points.size() / 2 << " points against " << plain.points.size() / 2;
  }
};
std::vector<float>* images::watched;

// A view with a band table ending at the limit.
struct view_row {
  float x_min, x_max, y_min;
  int16_t limit;
  machine_kind kind;
  view_params params() const {
    view_params v;
    v.x_min = x_min;
    v.x_max = x_max;
    v.y_min = y_min;
    v.colors = {0, 1, 2, 3, 1, 2, 3, 0};
    v.contours = {3, 5, 8, 12, 20, 40, limit};
    return v;
  }
};

TEST_F(images, FixedViewsAreUnchanged) {
  const view_row rows[] = {
      {-2.5f, 1.0f, -1.3125f, 1000, MACHINE_PC},
      {-2.375f, 0.875f, -1.21875f, 32767, MACHINE_PC},
      {-0.95f, 0.05f, -0.55f, 1000, MACHINE_PC},
      {-1.7921f, -1.7681f, -0.009f, 2, MACHINE_PC},
      {-1.3f, -0.7f, -0.225f, 100, MACHINE_PC},
      {-2.5f, 1.0f, -1.27f, 1000, MACHINE_Z100},
      {-0.7436502f, -0.7436311f, 0.1318255f, 1000, MACHINE_Z100},
  };
  for (const view_row& r : rows) expect_same(r.params(), r.kind);
  // Stopped half way and resumed (the point cache starts empty then).
  view_params v;
  v.contours = {10, 30, 1000};
  expect_same(v, MACHINE_PC, 2500);
  expect_same(v, MACHINE_Z100, 4000);
}

TEST_F(images, TriedOutPassesAreUnchanged) {
  // Views on which the tracer tries passes out before it runs them.
  struct row {
    float x_min, x_max, y_min;
    std::vector<int16_t> contours, colors;
    machine_kind kind;
  };
  const row rows[] = {
      {-1.12415588f, -0.936655879f, -0.415544838f, {4, 9, 10, 27, 46, 69, 145}, {1, 2, 2, 2, 0, 1, 3, 1}, MACHINE_PC},
      {-0.91895926f,
       -0.73145926f,
       0.329412758f,
       {5, 15, 34, 102, 239, 642, 1850},
       {2, 2, 1, 2, 2, 0, 1, 3},
       MACHINE_PC},
      {-1.24889052f, -1.23717177f, 0.300785154f, {3, 5, 11, 19, 33, 57}, {0, 0, 1, 2, 0, 1, 1}, MACHINE_Z100},
  };
  for (const row& r : rows) {
    view_params v;
    v.x_min = r.x_min;
    v.x_max = r.x_max;
    v.y_min = r.y_min;
    v.contours = r.contours;
    v.colors = r.colors;
    const long trials = trace_trials;
    expect_same(v, r.kind);
    EXPECT_GT(trace_trials, trials) << "no pass of view " << r.x_min << " was tried out";
  }
}

TEST_F(images, RandomZoomsAreUnchanged) {
  // Random band tables on zooms of all depths, as a user explores.
  std::mt19937 rng(20250101);
  for (int k = 0; k < 24; ++k) {
    const machine_kind kind = k % 3 == 2 ? MACHINE_Z100 : MACHINE_PC;
    view_params v;
    const float width = 3.0f / static_cast<float>(1 << (k % 8) * 2);
    const float cx = -0.75f + 0.5f * std::uniform_real_distribution<float>(-1, 1)(rng);
    const float cy = 0.4f * std::uniform_real_distribution<float>(-1, 1)(rng);
    v.x_min = cx - width / 2;
    v.x_max = cx + width / 2;
    v.y_min = cy - width / 3;
    const int levels = 3 + static_cast<int>(rng() % 6);
    v.colors.clear();
    v.contours.clear();
    int16_t threshold = static_cast<int16_t>(2 + rng() % 6);
    for (int l = 0; l < levels; ++l) {
      v.colors.push_back(static_cast<int16_t>(rng() % 4));
      if (l + 1 == levels) break;
      v.contours.push_back(threshold);
      threshold = static_cast<int16_t>(std::min<int>(2000, threshold + 1 + rng() % (2 * threshold)));
    }
    expect_same(v, kind);
  }
}

TEST_F(images, EveryKernelWithAndWithoutHelperThreadsMakesThePlainImage) {
  // The whole set, a view mostly inside it and a filament, on each
  // machine: with every kernel this processor has, and with the points
  // of each pass's start counted on this thread alone or shared with
  // helper threads, the picture file, the screen, the iterations and the
  // points iterated are the plain image's; stopped by a key at a poll,
  // the picture ends at the same place.
  struct row {
    view_row view;
    long poll;
  };
  const row rows[] = {
      {{-2.5f, 1.0f, -1.3125f, 1000, MACHINE_PC}, 0},     {{-2.5f, 1.0f, -1.27f, 1000, MACHINE_Z100}, 0},
      {{-0.95f, 0.05f, -0.375f, 2000, MACHINE_Z100}, 0},  {{-0.000055f, 0.000055f, 0.99996f, 3000, MACHINE_PC}, 0},
      {{-0.95f, 0.05f, -0.375f, 20000, MACHINE_PC}, 0},   {{-2.5f, 1.0f, -1.27f, 1000, MACHINE_Z100}, 3000},
      {{-0.95f, 0.05f, -0.375f, 2000, MACHINE_PC}, 1500},
  };
  const uint64_t helped_before = count_threads_found;
  for (const row& r : rows) {
    const view_params v = r.view.params();
    const result plain = run(v, r.view.kind, true, r.poll);
    for (const orbit_kernel kernel : kernels())
      for (const int helpers : {0, 3}) {
        orbit_batch_kernel = kernel;
        count_threads_wanted = helpers;
        SCOPED_TRACE(testing::Message() << kernel_names[kernel] << ", " << helpers << " helpers");
        count_jobs_wait();  // the helpers' last counts of the image before
        const uint64_t helped = count_threads_found;
        expect_as_plain(plain, v, r.view.kind, r.poll);
        count_jobs_wait();
        if (helpers == 0) {
          EXPECT_EQ(count_threads_found, helped);
        }
      }
  }
  // The helpers had their share: the long orbits of the view mostly inside
  // the set keep this thread busy long enough for them to wake.
  EXPECT_GT(count_threads_found, helped_before);
  orbit_batch_kernel = orbit_best_kernel();
  count_threads_wanted = -1;
}

}  // namespace
