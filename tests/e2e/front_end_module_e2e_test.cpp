// build/korvitus loads the window and the terminal front ends as modules
// (korvitus-window.so, korvitus-terminal.so) only when one is tried: run
// headless it loads none of their libraries, and each module, once loaded,
// runs the program as the front end linked in did.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "testkit.h"

namespace {

// What the dynamic loader reported of the files it opened during a run
// (LD_DEBUG=files, into dir/loader.<pid>).
std::string loader_report(const std::string& dir) {
  std::string report;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("loader.", 0) == 0) report += read_file(entry.path().string());
  return report;
}

struct loading_case {
  const char* front_end;
  int code;                     // the run's exit code
  const char* loaded[2];        // objects that must be opened (null: none)
  const char* never_loaded[4];  // objects that must not be
};

TEST(FrontEndModules, OnlyTheFrontEndTriedIsLoaded) {
  const loading_case cases[] = {
      {"headless", 0, {nullptr, nullptr}, {"korvitus-window.so", "korvitus-terminal.so", "libSDL2", "libchafa"}},
      // Standard input is no terminal: the module is loaded, and refuses.
      {"terminal", 2, {"korvitus-terminal.so", "libchafa"}, {"korvitus-window.so", "libSDL2", nullptr, nullptr}},
  };
  for (const loading_case& c : cases) {
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    const run_result r = run_korvitus(
        dir, "xE", {{"KORVITUS_FRONTEND", c.front_end}, {"LD_DEBUG", "files"}, {"LD_DEBUG_OUTPUT", dir + "/loader"}});
    EXPECT_EQ(r.code, c.code) << c.front_end << ": " << r.err;
    const std::string report = loader_report(dir);
    EXPECT_NE(report.find("libc.so"), std::string::npos) << c.front_end << ": no loader report";
    for (const char* name : c.loaded) {
      if (!name) continue;
      EXPECT_NE(report.find(name), std::string::npos) << c.front_end << " did not load " << name;
    }
    for (const char* name : c.never_loaded) {
      if (!name) continue;
      EXPECT_EQ(report.find(name), std::string::npos) << c.front_end << " loaded " << name;
    }
  }
}

// The window on SDL's offscreen driver, stopped by SIGTERM once the
// program waits at its title screen (it has then asked for a key as often
// as the headless front end lets it before the script is found exhausted
// there): what reached the console is what the headless front end shows
// there.
TEST(FrontEndModules, TheWindowModuleRunsTheProgram) {
  const std::string alone = make_temp_dir();
  install_default_cfg(alone);
  const run_result headless = run_korvitus(alone, "");
  ASSERT_EQ(headless.code, 3) << headless.err;  // the key script exhausted at the title screen
  ASSERT_NE(headless.transcript.find("TYPE ANY KEY"), std::string::npos);
  const long long queries = stat_value(headless.stats, "queries");

  // A run stopped before it waits is tried again, given longer.
  run_result window;
  for (int ms = 300; ms <= 20000; ms *= 3) {
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    const korvitus_child child = start_korvitus(
        dir, "", {{"KORVITUS_FRONTEND", "window"}, {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(child.pid, SIGTERM);
    window = wait_korvitus(child);
    if (window.code != 128 + SIGTERM || stat_value(window.stats, "queries") >= queries) break;
  }
  ASSERT_EQ(window.code, 128 + SIGTERM) << window.err;
  ASSERT_GE(stat_value(window.stats, "queries"), queries);
  EXPECT_EQ(window.transcript, headless.transcript);
}

}  // namespace
