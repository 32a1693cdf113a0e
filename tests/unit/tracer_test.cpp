// The tracer on whole images: the passes and markers of the picture data
// file, the first record rule, an all-level-0 view, the polls of a pass,
// and images stopped by a key and resumed.
#include "engine/tracer.h"
#include "engine/eval.h"
#include "engine/pair_store.h"
#include "engine/trace_internal.h"
#include "engine_fixture.h"
#include "machine/frontend_link.h"
#include "machine/screen.h"

namespace {

// The binary part of a picture data file, decoded.
struct decoded {
  int16_t peak_x = 0, peak_y = 0, peak_level = 0;
  struct pass {
    int16_t size;
    std::vector<std::array<int16_t, 3>> blocks;  // colour, x, y
  };
  std::vector<pass> passes;
  bool complete = false;  // the end-of-image marker follows the last pass
};

struct trace_images : engine_machine {
  // Reads DEFAULT.PID back through the file's own readers.
  static decoded decode() {
    decoded d;
    in_name = "DEFAULT.PID";
    pid_open();
    EXPECT_EQ(open_failed, 0);
    for (int i = 0; i < 14; ++i) get_line();  // up to the image colours
    const int colors = std::atoi(line_buf);
    for (int i = 1; i < 2 * colors; ++i) get_line();
    get_line();  // the warning line
    get_raw_word();
    d.peak_x = get_control();
    d.peak_y = get_control();
    d.peak_level = get_value();
    for (;;) {
      const int16_t size = get_control();
      if (size < 0) {
        d.complete = true;
        break;
      }
      set_block_size(size);
      decoded::pass p{size, {}};
      for (int16_t c = get_value(); c >= 0; c = get_value()) {
        const int16_t x = get_x();
        p.blocks.push_back({c, x, get_y()});
      }
      d.passes.push_back(p);
      if (get_control() >= 0) break;  // interrupted
    }
    pid_close_input();
    return d;
  }
  static screen_image screen() {
    screen_image img;
    screen_capture(img);
    return img;
  }
};

TEST_F(trace_images, DefaultImageHasTenPassesAndTheEndMarkers) {
  power_on();
  ASSERT_EQ(create(view_params{}), 0);
  const decoded d = decode();
  ASSERT_TRUE(d.complete);
  std::vector<int16_t> sizes;
  for (const auto& p : d.passes) sizes.push_back(p.size);
  EXPECT_EQ(sizes, (std::vector<int16_t>{512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
  // The first pass draws the one block that covers the screen.
  ASSERT_EQ(d.passes[0].blocks.size(), 1u);
  EXPECT_EQ(d.passes[0].blocks[0][1], 0);
  EXPECT_EQ(d.passes[0].blocks[0][2], 0);
  for (const auto& p : d.passes)
    for (const auto& b : p.blocks) {
      EXPECT_EQ(b[1] % p.size, 0);
      EXPECT_EQ(b[2] % p.size, 0);
    }
  // The binary part ends value -1, control -1, control -1 and then only
  // the zero bits of the last word: nothing after the markers.
  EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  EXPECT_GT(d.peak_level, 0);

  // Replaying the records onto a cleared screen gives the picture.
  const screen_image shown = screen();
  std::vector<uint8_t> replay(320 * 200, 0);
  for (const auto& p : d.passes)
    for (const auto& b : p.blocks)
      for (int y = b[2]; y < std::min(200, b[2] + p.size); ++y)
        for (int x = b[1]; x < std::min(320, b[1] + p.size); ++x) replay[y * 320 + x] = static_cast<uint8_t>(b[0]);
  EXPECT_EQ(replay, shown.pixels);
}

// The whole set on the Zenith's screen, in eight bands.
view_params zenith_view() {
  view_params v;
  v.x_min = -2.5f;
  v.x_max = 1.0f;
  v.y_min = -1.27f;
  v.colors = {0, 1, 2, 3, 4, 5, 6, 7};
  v.contours = {3, 4, 5, 6, 8, 11, 40};
  return v;
}

uint64_t fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Two sound builds write the same bytes for the same parameters: these
// files are pinned, so that any change of the evaluation order shows.
TEST_F(trace_images, PictureFilesArePinned) {
  struct row {
    machine_kind kind;
    view_params v;
    size_t size;
    uint64_t hash;
  };
  view_params zoomed;
  zoomed.x_min = -0.7454f;
  zoomed.x_max = -0.7434f;
  zoomed.y_min = 0.1125f;
  zoomed.contours = {40, 80, 300};
  const view_params z100 = zenith_view();
  const row rows[] = {{MACHINE_PC, view_params{}, 3861, 0x268e13e2facc36adull},
                      {MACHINE_PC, zoomed, 5121, 0xacf48f7d44173a17ull},
                      {MACHINE_Z100, z100, 12450, 0x976b153ebb7341c1ull}};
  for (const row& r : rows) {
    power_on("", r.kind);
    ASSERT_EQ(create(r.v), 0);
    const std::string bytes = pid();
    EXPECT_EQ(bytes.size(), r.size);
    EXPECT_EQ(fnv1a(bytes), r.hash);
  }
}

TEST_F(trace_images, ZenithImageStartsAt1024AndResumesExactly) {
  power_on("", MACHINE_Z100);
  const view_params v = zenith_view();
  ASSERT_EQ(create(v), 0);
  const decoded d = decode();
  ASSERT_TRUE(d.complete);
  std::vector<int16_t> sizes;
  for (const auto& p : d.passes) sizes.push_back(p.size);
  EXPECT_EQ(sizes, (std::vector<int16_t>{1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}));
  const std::string whole = pid();
  const long polls = static_cast<long>(machine_stats.queries);
  for (long n : {3L, polls / 3, polls - 1})
    EXPECT_EQ(interrupted(v, n, n == 3 ? polls / 2 : 0, MACHINE_Z100), whole) << "poll " << n;
}

TEST_F(trace_images, FirstRecordOnlyWhenThePeakColourDiffersFromTheClearedScreen) {
  for (int16_t peak_color : {0, 2}) {
    power_on();
    view_params v;
    v.colors = {1, 3, 1, peak_color};  // the peak is inside the set: top level
    ASSERT_EQ(create(v), 0);
    const decoded d = decode();
    ASSERT_FALSE(d.passes.empty());
    EXPECT_EQ(d.passes[0].blocks.size(), peak_color == 0 ? 0u : 1u) << peak_color;
  }
}

TEST_F(trace_images, AllLevelZeroViewPollsFiveTimesAPass) {
  power_on();
  view_params v;
  v.x_min = 2.5f;  // |c| > 2 everywhere: every count is 1
  v.x_max = 3.5f;
  v.y_min = 0.5f;
  v.colors = {2, 1, 3};
  v.contours = {2, 50};
  machine_stats.queries = 0;
  ASSERT_EQ(create(v), 0);
  EXPECT_EQ(machine_stats.queries, 10u * 5);
  const decoded d = decode();
  ASSERT_EQ(d.passes.size(), 10u);
  EXPECT_EQ(d.passes[0].blocks.size(), 1u);
  for (size_t k = 1; k < d.passes.size(); ++k) EXPECT_TRUE(d.passes[k].blocks.empty()) << k;
  const screen_image img = screen();
  for (uint8_t p : img.pixels) ASSERT_EQ(p, 2);
}

TEST_F(trace_images, InterruptAndResumeGiveTheSameFileAndScreen) {
  power_on();
  const view_params v;
  ASSERT_EQ(create(v), 0);
  const std::string whole = pid();
  const screen_image shown = screen();
  const long polls = static_cast<long>(machine_stats.queries);
  ASSERT_GT(polls, 1000);
  // Many places of the run, among them the first and the last poll and the
  // passes' ends; every third resumed run is stopped once more.
  for (long n :
       {1L, 2L, 3L, 5L, 6L, 7L, 11L, 50L, 97L, 250L, 499L, 1000L, polls / 3, polls / 2, polls - 7, polls - 1, polls}) {
    const long m = n % 3 == 0 ? 1 + (n * 7919) % polls / 2 : 0;
    EXPECT_EQ(interrupted(v, n, m), whole) << "poll " << n << " then " << m;
    EXPECT_EQ(screen().pixels, shown.pixels) << "poll " << n;
    EXPECT_FALSE(file_exists(path("KORVITUS.$$$")));
  }
}

TEST_F(trace_images, InterruptedFileHoldsThePeakWordsAndTheLists) {
  power_on("{poll 3}x");
  ASSERT_EQ(create(view_params{}), 0);
  EXPECT_EQ(kbd_key, 'x');  // the key stays pending for the view menu
  const decoded d = decode();
  EXPECT_FALSE(d.complete);
  ASSERT_EQ(d.passes.size(), 1u);
  EXPECT_EQ(d.passes[0].size, 512);
}

TEST_F(trace_images, ZoomedViewsWithMoreDigitsThanTheFileHoldsResumeExactly) {
  power_on();
  view_params v;
  v.x_min = -0.743643887f;
  v.x_max = -0.743633331f;
  v.y_min = 0.131823455f;
  v.contours = {60, 120, 400};
  ASSERT_EQ(create(v), 0);
  const std::string whole = pid();
  const long polls = static_cast<long>(machine_stats.queries);
  for (long n : {2L, polls / 4, polls / 2 + 1, polls - 2})
    EXPECT_EQ(interrupted(v, n, n % 2 ? 1 + polls / 3 : 0), whole) << "poll " << n;
}

// A trial of the rest of the pass before every 7th poll of the keyboard
// (between any two steps), in both modes.
struct pass_trial : trace_images {
  static inline long polls, trials, changed;
  static inline int (*key_query)();
  static int trial_then_query() {
    if (++polls % 7 == 0)
      for (trace_trial_mode mode : {TRIAL_UNMENDED, TRIAL_MENDED}) {
        static pair_state pairs_before;
        pairs_before = pairs;
        const trace_state tracer_before = tracer;
        const eval_state eval_before = eval;
        trace_pass_completes(mode);
        ++trials;
        changed += !(pairs == pairs_before) + !(tracer == tracer_before) + !(eval == eval_before);
      }
    return key_query();
  }
  // Powers on with the trials made at the polls.
  void power_on_trying() {
    power_on();
    static frontend_link link;
    link = *frontend;
    key_query = link.key_query;
    link.key_query = trial_then_query;
    frontend = &link;
    polls = trials = changed = 0;
  }
};

// The trials leave the pair store, the tracer's and the evaluation's
// registers as they found them, and so the images as they were.
TEST_F(pass_trial, LeavesTheStateAndTheImageAsTheyWere) {
  view_params zoomed;
  zoomed.x_min = -0.7454f;
  zoomed.x_max = -0.7434f;
  zoomed.y_min = 0.1125f;
  zoomed.contours = {40, 80, 300};
  for (const view_params& v : {view_params{}, zoomed}) {
    power_on();
    ASSERT_EQ(create(v), 0);
    const std::string whole = pid();
    const screen_image shown = screen();
    power_on_trying();
    ASSERT_EQ(create(v), 0);
    EXPECT_GT(trials, 100);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(pid(), whole);
    EXPECT_EQ(screen().pixels, shown.pixels);
  }
}

}  // namespace

namespace {

// The tracer's steps on a level field of our own: a view where every
// point escapes at once (level 0, one iteration each), with chosen pixels
// given other levels through the point cache.
struct trace_steps : engine_machine {
  void SetUp() override {
    engine_machine::SetUp();
    power_on();
    view_params v;
    v.x_min = 2.5f;
    v.x_max = 3.5f;
    v.y_min = 0.5f;
    v.colors = {0, 1, 2, 3};
    v.contours = {2, 3, 50};
    set_params(v);
    image_setup();  // the copy receives the block records
    pairs.oldopl = pairs.ucopl = pairs.oplt = pairs.opl = pairs.fpl = pairs.apl = 0;
    tracer.peak_bx = tracer.peak_by = tracer.prev_peak_bx = tracer.prev_peak_by = -1000;
  }
  void TearDown() override {
    pid_discard_output();
    engine_machine::TearDown();
  }
  static void level_at(int16_t x, int16_t y, int16_t level) {
    eval.cur_px = x;
    eval.cur_py = y;
    cache_lookup();
    eval.cur_level = level;
    cache_store();
  }
  static void seed(int16_t x1, int16_t y1, int16_t l1, int16_t x2, int16_t y2, int16_t l2) {
    pair_alloc();
    pair_fill(x1, y1, l1, x2, y2, l2);
    pairs.pe_cursor = pairs.oldopl;
    list_insert();
    pairs.oldopl = pairs.pe_cursor;
  }
  // The pairs of a list, smallest first, as "x1,y1,l1-x2,y2,l2".
  static std::vector<std::string> list_pairs(int16_t finger) {
    std::vector<std::string> out;
    pairs.pe_cursor = finger;
    list_first();
    for (int16_t e = pairs.pe_cursor; e != 0; e = pairs.pe_next[e])
      out.push_back(std::to_string(pairs.pe_x1[e]) + "," + std::to_string(pairs.pe_y1[e]) + "," +
                    std::to_string(pairs.pe_l1[e]) + "-" + std::to_string(pairs.pe_x2[e]) + "," +
                    std::to_string(pairs.pe_y2[e]) + "," + std::to_string(pairs.pe_l2[e]));
    return out;
  }
};

TEST_F(trace_steps, SeedAcrossTwoLevelStepsRefinesToOnePairPerStepMet) {
  struct row {
    int16_t middle;
    std::vector<std::string> refined;
  } rows[] = {
      {1, {"22,20,1-20,20,0", "24,20,2-22,20,1"}},  // the middle block is of the middle level
      {0, {"24,20,2-22,20,0"}},                     // it is not: one pair spans both steps
  };
  for (const row& r : rows) {
    set_block_size(2);
    pairs.ucopl = 0;
    level_at(24, 20, 2);
    level_at(22, 20, r.middle);
    seed(24, 20, 2, 20, 20, 0);
    refine_seed();
    EXPECT_EQ(pairs.oldopl, 0);
    EXPECT_EQ(list_pairs(pairs.ucopl), r.refined) << "middle level " << r.middle;
  }
}

TEST_F(trace_steps, DiagonalEndsEvaluateOneCornerBlock) {
  set_block_size(2);
  struct row {
    int16_t corner_level;
    std::string pair;
  } rows[] = {{0, "22,22,1-20,22,0"}, {1, "20,22,1-20,20,0"}};
  for (const row& r : rows) {
    tracer.low_x = 20, tracer.low_y = 20, tracer.low_level = 0;
    tracer.high_x = 22, tracer.high_y = 22, tracer.high_level = 1;
    tracer.threshold = 1;
    if (r.corner_level) level_at(20, 22, 1);
    const uint64_t before = machine_stats.iterations;
    bisect_pair();
    // Uncached blocks iterate once each here: the corner alone, or nothing.
    EXPECT_EQ(machine_stats.iterations - before, r.corner_level ? 0u : 1u);
    pair_alloc();
    pair_fill(tracer.high_x, tracer.high_y, tracer.high_level, tracer.low_x, tracer.low_y, tracer.low_level);
    EXPECT_EQ(list_pairs(pairs.pe_cur)[0], r.pair);
  }
}

// The peak block moves from (128, 96) at block size 32 to (144, 112) at 16.
// The seed whose end 1 sat on it gets diagonal ends and refines to the
// pair that the next seed gives as well.
TEST_F(trace_steps, SeedWithAMovedEndGivingTheNextSeedsPairIsDroppedOrFatal) {
  for (int16_t plain : {0, 1}) {
    trace_unmended = plain;
    pairs.ucopl = pairs.oldopl = 0;
    set_block_size(16);
    tracer.prev_peak_bx = 128, tracer.prev_peak_by = 96;
    tracer.peak_bx = 144, tracer.peak_by = 112;
    tracer.peak_level = 2;
    level_at(160, 112, 1);
    seed(128, 96, 2, 160, 96, 0);
    seed(160, 128, 1, 160, 96, 0);
    refine_seed();
    EXPECT_EQ(list_pairs(pairs.ucopl), (std::vector<std::string>{"144,112,2-160,112,1", "160,112,1-160,96,0"}));
    const int code = exit_code([] { refine_seed(); });
    if (plain) {
      EXPECT_NE(code, -1);
      EXPECT_NE(transcript().find("inserting duplicate"), std::string::npos);
      power_on();
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(pairs.oldopl, 0);
      EXPECT_EQ(list_pairs(pairs.ucopl), (std::vector<std::string>{"144,112,2-160,112,1", "160,112,1-160,96,0"}));
    }
  }
}

TEST_F(trace_steps, BlocksAreRecordedOnlyWhenTheirColourChanges) {
  set_block_size(8);
  level_at(312, 192, 2);
  tracer.blk_x = 312, tracer.blk_y = 192;  // reaches past neither edge: 312 + 8 = 320
  const auto colour_at = [](int16_t x, int16_t y) { return scr_get_pixel(x, y); };
  eval_block();
  EXPECT_EQ(colour_at(319, 199), 2);
  EXPECT_EQ(colour_at(311, 199), 0);
  set_block_size(16);
  level_at(304, 192, 3);
  tracer.blk_x = 304, tracer.blk_y = 192;  // clamped at the right and bottom edges
  eval_block();
  EXPECT_EQ(colour_at(319, 199), 3);
  EXPECT_EQ(colour_at(304, 199), 3);
  EXPECT_EQ(colour_at(303, 199), 0);
  tracer.blk_x = 0, tracer.blk_y = 0;  // level 0, colour 0 on colour 0: drawn, not recorded
  eval_block();
  tracer.blk_x = -16, tracer.blk_y = 0;  // outside: level 0, nothing drawn or written
  eval_block();
  EXPECT_EQ(eval.cur_level, 0);
  put_value(-1);
  pid_finish();
  save_mode = 0;
  // The records: colour 2 at (312, 192) in units of 8, colour 3 at (304, 192)
  // in units of 16, then the end marker.
  in_name = "KORVITUS.$$$";
  pid_open();
  for (int i = 0; i < 2 * 4 + 13 + 1; ++i) get_line();
  get_raw_word();
  set_block_size(8);
  EXPECT_EQ(get_value(), 2);
  EXPECT_EQ(get_x(), 312);
  EXPECT_EQ(get_y(), 192);
  set_block_size(16);
  EXPECT_EQ(get_value(), 3);
  EXPECT_EQ(get_x(), 304);
  EXPECT_EQ(get_y(), 192);
  EXPECT_EQ(get_value(), -1);
  pid_close_input();
  out_name = "KORVITUS.$$$";
  pid_create();  // for TearDown's discard
}

}  // namespace
