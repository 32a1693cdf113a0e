// Which front end starts: the automatic order, a named front end that
// cannot start, KORVITUS_SPEED; through the chooser and through the binary.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include "frontend/choice.h"
#include "frontend/pacing.h"
#include "machine/machine.h"
#include "testkit.h"

namespace {

// A front end that starts or not, and counts how often it was tried.
struct fake {
  bool can;
  int tries = 0;
  front_end_start start() {
    return [this](std::string& why) {
      ++tries;
      if (!can) why = "not here";
      return can;
    };
  }
};

struct choice_case {
  const char* name;       // KORVITUS_FRONTEND, nullptr: not set
  bool window, terminal;  // which can start
  front_end_kind expect;
  int window_tries, terminal_tries;
};

TEST(FrontEndChoice, AutomaticOrderAndNamedFrontEnds) {
  const choice_case cases[] = {
      {nullptr, true, true, FRONT_WINDOW, 1, 0},      {nullptr, false, true, FRONT_TERMINAL, 1, 1},
      {nullptr, false, false, FRONT_HEADLESS, 1, 1},  {"", true, true, FRONT_WINDOW, 1, 0},
      {"headless", true, true, FRONT_HEADLESS, 0, 0}, {"terminal", true, true, FRONT_TERMINAL, 0, 1},
      {"window", true, false, FRONT_WINDOW, 1, 0},
  };
  for (const choice_case& c : cases) {
    fake w{c.window}, t{c.terminal};
    EXPECT_EQ(front_end_choose(c.name, w.start(), t.start()), c.expect) << (c.name ? c.name : "(unset)");
    EXPECT_EQ(w.tries, c.window_tries) << (c.name ? c.name : "(unset)");
    EXPECT_EQ(t.tries, c.terminal_tries) << (c.name ? c.name : "(unset)");
  }
}

TEST(FrontEndChoice, ANamedFrontEndThatCannotStartIsAHostError) {
  fake no{false};
  try {
    front_end_choose("window", no.start(), no.start());
    FAIL() << "no host error";
  } catch (const host_error& e) {
    EXPECT_EQ(e.text, "cannot start the window front end: not here");
  }
  EXPECT_THROW(front_end_choose("terminal", no.start(), no.start()), host_error);
  EXPECT_THROW(front_end_choose("Window", no.start(), no.start()), host_error);  // names are exact
  EXPECT_THROW(front_end_choose("sdl", no.start(), no.start()), host_error);
}

// The web page's build has the web front end alone; it comes first.
TEST(FrontEndChoice, TheWebFrontEndComesFirstWhereItIsBuilt) {
  fake w{true}, t{true}, page{true};
  EXPECT_EQ(front_end_choose(nullptr, w.start(), t.start(), page.start()), FRONT_WEB);
  EXPECT_EQ(front_end_choose("web", w.start(), t.start(), page.start()), FRONT_WEB);
  EXPECT_EQ(front_end_choose("window", w.start(), t.start(), page.start()), FRONT_WINDOW);
  EXPECT_EQ(page.tries, 2);
  EXPECT_EQ(w.tries, 1);
  EXPECT_EQ(t.tries, 0);
  fake no{false};
  EXPECT_EQ(front_end_choose(nullptr, front_end_start{}, front_end_start{}, no.start()), FRONT_HEADLESS);
  EXPECT_THROW(front_end_choose("web", w.start(), t.start(), no.start()), host_error);
}

TEST(FrontEndChoice, AFrontEndLeftOutOfTheBuildIsSkippedOrReported) {
  fake yes{true};
  EXPECT_EQ(front_end_choose(nullptr, front_end_start{}, yes.start()), FRONT_TERMINAL);
  EXPECT_EQ(front_end_choose(nullptr, front_end_start{}, front_end_start{}), FRONT_HEADLESS);
  try {
    front_end_choose("window", front_end_start{}, yes.start());
    FAIL() << "no host error";
  } catch (const host_error& e) {
    EXPECT_EQ(e.text, "the window front end is not part of this build");
  }
}

TEST(Pacing, SpeedValues) {
  struct {
    const char* value;
    bool ok;
    long speed;
  } cases[] = {{nullptr, true, 0}, {"", true, 0},     {"max", true, 0},  {"10000", true, 10000},
               {"1", true, 1},     {"0", false, 0},   {"-5", false, 0},  {"fast", false, 0},
               {"12x", false, 0},  {" 10", false, 0}, {"+10", false, 0}, {"99999999999999999999", false, 0}};
  for (const auto& c : cases) {
    long speed = -1;
    EXPECT_EQ(pace_parse(c.value, speed), c.ok) << (c.value ? c.value : "(null)");
    if (c.ok) {
      EXPECT_EQ(speed, c.speed) << c.value;
    }
  }
}

TEST(Pacing, SpeedKeysStepAlongTheLadder) {
  struct {
    long speed;
    int direction;
    long expect;
  } cases[] = {{0, -1, 100000000}, {100000000, 1, 0}, {0, 1, 0},      {10000, -1, 5000}, {10000, 1, 20000},
               {3000, -1, 2000},   {3000, 1, 5000},   {100, -1, 100}, {50, -1, 100},     {50, 1, 100}};
  for (const auto& c : cases) EXPECT_EQ(pace_step(c.speed, c.direction), c.expect) << c.speed << " " << c.direction;
  EXPECT_EQ(pace_name(0), "max");
  EXPECT_EQ(pace_name(100), "100 iterations/s");
  EXPECT_EQ(pace_name(1000), "1,000 iterations/s");
  EXPECT_EQ(pace_name(10000), "10,000 iterations/s");
  EXPECT_EQ(pace_name(100000000), "100,000,000 iterations/s");
}

// The binary: what a person sees when the front end cannot be had.
TEST(FrontEndChoiceRun, UnknownOrUnavailableFrontEndsEndWithCodeTwo) {
  const std::string dir = make_temp_dir();
  install_default_cfg(dir);
  run_result r = run_korvitus(dir, "", {{"KORVITUS_FRONTEND", "vga"}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvitus: unknown front end 'vga' (window, terminal, headless or web)\n");
  // The web front end lives in the web page's build only.
  r = run_korvitus(dir, "", {{"KORVITUS_FRONTEND", "web"}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvitus: the web front end is not part of this build\n");
  // No display: SDL's own drawing-into-memory drivers do not count.
  r = run_korvitus(dir, "", {{"KORVITUS_FRONTEND", "window"}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("korvitus: cannot start the window front end: ", 0), 0u) << r.err;
  // Standard input is a pipe here.
  r = run_korvitus(dir, "", {{"KORVITUS_FRONTEND", "terminal"}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvitus: cannot start the terminal front end: standard input and output are not both terminals\n");
  r = run_korvitus(dir, "", {{"KORVITUS_SPEED", "fast"}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvitus: KORVITUS_SPEED must be max or a whole number of iterations a second, not 'fast'\n");
}

TEST(FrontEndChoiceRun, WithoutDisplayOrTerminalTheKeyScriptDrivesTheProgram) {
  const std::string dir = make_temp_dir();
  install_default_cfg(dir);
  const run_result r = run_korvitus(dir, "xE", {{"KORVITUS_FRONTEND", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.transcript.find("Main Menu"), std::string::npos);
}

// Started where nothing can be shown and with no keys (make run over ssh
// without a terminal): the program says so and how to run it headless,
// before it starts. Asked for by name, the headless front end runs its
// empty script as ever.
TEST(FrontEndChoiceRun, WithNothingToShowAndNoKeysItSaysHowToRunHeadless) {
  struct no_keys_case {
    const char* frontend;
    int code;
    const char* err;
  };
  const no_keys_case cases[] = {
      {"", 2,
       "korvitus: no display and no terminal found; to run without them, give the keys on standard input "
       "with KORVITUS_FRONTEND=headless (README: Key scripts)\n"},
      {"headless", 3, "korvitus: key script exhausted\n"},
  };
  for (const no_keys_case& c : cases) {
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    const run_result r = run_korvitus(dir, "", {{"KORVITUS_FRONTEND", c.frontend}, {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(r.code, c.code) << c.frontend;
    EXPECT_EQ(r.err, c.err) << c.frontend;
  }
}

// The pace holds the computation back (never ahead of the clock); what is
// computed and written is the same as at full speed.
TEST(FrontEndChoiceRun, APacedImageTakesItsTimeAndIsTheSameImage) {
  const std::string fast_dir = make_temp_dir(), slow_dir = make_temp_dir();
  install_default_cfg(fast_dir);
  install_default_cfg(slow_dir);
  const std::string script = "xC\\rEEE";
  const run_result fast = run_korvitus(fast_dir, script);
  ASSERT_EQ(fast.code, 0);
  const long long iterations = stat_value(fast.stats, "iterations");
  ASSERT_GT(iterations, 100000);
  const long speed = static_cast<long>(iterations);  // about one second's work
  const auto t0 = std::chrono::steady_clock::now();
  const run_result slow = run_korvitus(slow_dir, script, {{"KORVITUS_SPEED", std::to_string(speed)}});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(slow.code, 0);
  EXPECT_GE(seconds, 0.9);
  EXPECT_EQ(read_file(slow_dir + "/DEFAULT.PID"), read_file(fast_dir + "/DEFAULT.PID"));
  EXPECT_EQ(slow.transcript, fast.transcript);
}

}  // namespace
