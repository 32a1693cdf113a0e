// The mended tracer against the unmended one on a few hundred random
// nested zooms: every image completes, and every image the unmended
// tracer completes comes out byte for byte the same.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine_fixture.h"

namespace {

struct nested_zoom : engine_machine {
  struct tally {
    int views = 0, plain_failed = 0, plain_duplicate = 0, plain_endless = 0;
    int peak_mends = 0, dropped = 0, cleared = 0;
    long trials = 0;
  };

  // A random band table: 3 to 8 levels, thresholds growing to at most 400.
  static void random_bands(std::mt19937& rng, view_params& v) {
    const int levels = 3 + static_cast<int>(rng() % 6);
    v.colors.clear();
    v.contours.clear();
    int16_t threshold = static_cast<int16_t>(2 + rng() % 6);
    for (int k = 0; k < levels; ++k) {
      v.colors.push_back(static_cast<int16_t>(rng() % scr_colors()));
      if (k + 1 == levels) break;
      v.contours.push_back(threshold);
      threshold = static_cast<int16_t>(std::min<int>(400, threshold + 1 + rng() % threshold));
    }
  }

  // A zoom box of a random size around a random boundary pixel of the
  // picture on the screen, kept inside the view.
  static view_params zoom_into(std::mt19937& rng, const view_params& v) {
    const int w = scr_width(), h = scr_height();
    int px = static_cast<int>(rng() % w), py = static_cast<int>(rng() % h);
    for (int tries = 0; tries < 2000; ++tries) {
      const int x = 1 + static_cast<int>(rng() % (w - 2)), y = 1 + static_cast<int>(rng() % (h - 2));
      const int16_t c = scr_get_pixel(x, y);
      if (c != scr_get_pixel(x + 1, y) || c != scr_get_pixel(x, y + 1)) {
        px = x;
        py = y;
        break;
      }
    }
    const double width = static_cast<double>(v.x_max) - v.x_min;
    const double height = static_cast<double>(y_max) - v.y_min;
    const double f = 1.0 / (2 + rng() % 11);
    const double bw = width * f, bh = height * f;
    double left = v.x_min + width * px / (w - 1) - bw / 2;
    double bottom = static_cast<double>(y_max) - height * py / (h - 1) - bh / 2;
    left = std::clamp(left, static_cast<double>(v.x_min), static_cast<double>(v.x_max) - bw);
    bottom = std::clamp(bottom, static_cast<double>(v.y_min), static_cast<double>(y_max) - bh);
    view_params z = v;
    z.x_min = static_cast<float>(left);
    z.x_max = static_cast<float>(left + bw);
    z.y_min = static_cast<float>(bottom);
    return z;
  }

  tally run_study(machine_kind kind, unsigned seed, int views) {
    tally t;
    std::mt19937 rng(seed);
    view_params v;
    int depth = 0;
    while (t.views < views) {
      if (depth == 0) v = view_params{};
      power_on("", kind);
      random_bands(rng, v);
      const long trials = trace_trials;
      const long mends = trace_peak_mends, dropped = trace_dropped_duplicates, cleared = trace_pass_clears;
      trace_unmended = 0;
      const int code = create(v);
      EXPECT_EQ(code, 0) << "view " << t.views << " x " << v.x_min << ".." << v.x_max << " y " << v.y_min;
      EXPECT_EQ(headless_transcript().find("FATAL"), std::string::npos);
      const std::string mended = pid();
      const long polls = static_cast<long>(machine_stats.queries);
      const bool changed =
          trace_peak_mends != mends || trace_dropped_duplicates != dropped || trace_pass_clears != cleared;
      t.trials += trace_trials - trials;
      t.peak_mends += trace_peak_mends != mends;
      t.dropped += trace_dropped_duplicates != dropped;
      t.cleared += trace_pass_clears != cleared;
      ++t.views;

      // The screen of the mended image chooses the next zoom.
      view_params next = zoom_into(rng, v);

      power_on("", kind);
      trace_unmended = 1;
      std::filesystem::remove(path("DEFAULT.PID"));
      const int plain = create(v);
      trace_unmended = 0;
      if (plain == 0) {
        EXPECT_EQ(pid(), mended) << "view " << t.views - 1 << " changed bytes";
        EXPECT_FALSE(changed) << "a mend ran where the unmended tracer completes";
      } else {
        ++t.plain_failed;
        if (headless_transcript().find("inserting duplicate") != std::string::npos) ++t.plain_duplicate;
        if (headless_transcript().find("pass does not end") != std::string::npos) ++t.plain_endless;
        if (getenv("KORVITUS_ZOOM_SHOW")) {
          const std::string& tr = headless_transcript();
          std::printf("the unmended tracer fails: x %.9g %.9g y %.9g: %s\n", v.x_min, v.x_max, v.y_min,
                      tr.substr(tr.size() > 90 ? tr.size() - 90 : 0).c_str());
        }
        // A mended image is resumed as exactly as any other.
        for (int r = 0; r < 3; ++r) {
          const long n = 1 + static_cast<long>(rng() % polls), m = r == 2 ? 1 + static_cast<long>(rng() % polls) : 0;
          EXPECT_EQ(interrupted(v, n, m, kind), mended) << "view " << t.views - 1 << " poll " << n << ", " << m;
        }
      }
      v = next;
      depth = (depth + 1) % 7;
    }
    return t;
  }
};

// KORVITUS_ZOOM_VIEWS and KORVITUS_ZOOM_SEED widen the study by hand;
// KORVITUS_ZOOM_SHOW lists the views the unmended tracer fails on.
int study_views() {
  const char* v = std::getenv("KORVITUS_ZOOM_VIEWS");
  return v != nullptr ? std::atoi(v) : 300;
}
unsigned study_seed(unsigned fixed) {
  const char* s = std::getenv("KORVITUS_ZOOM_SEED");
  return s != nullptr ? static_cast<unsigned>(std::atoi(s)) : fixed;
}

bool fixed_study() {
  return std::getenv("KORVITUS_ZOOM_VIEWS") == nullptr && std::getenv("KORVITUS_ZOOM_SEED") == nullptr;
}

void report(const char* machine, const nested_zoom::tally& t) {
  std::printf(
      "%s: %d views; unmended %d fail (%d duplicates, %d endless passes); "
      "mended: %ld passes tried out, stale peak seeds re-read in %d, duplicates dropped in %d, "
      "passes given up in %d\n",
      machine, t.views, t.plain_failed, t.plain_duplicate, t.plain_endless, t.trials, t.peak_mends, t.dropped,
      t.cleared);
}

// Every view completes, nothing is given up, and the fixed study does
// meet both faults it is about.
void check_study(const char* machine, const nested_zoom::tally& t) {
  report(machine, t);
  EXPECT_EQ(t.cleared, 0);
  if (fixed_study()) {
    EXPECT_GT(t.peak_mends, 0);
    EXPECT_GT(t.dropped, 0);
  }
}

TEST_F(nested_zoom, PC) { check_study("PC", run_study(MACHINE_PC, study_seed(4), study_views())); }

TEST_F(nested_zoom, Z100) { check_study("Z-100", run_study(MACHINE_Z100, study_seed(5), study_views())); }

}  // namespace
