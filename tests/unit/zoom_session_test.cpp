// A whole session of the program in this process: thousands of zooms, one
// from the view menu of the image before, must not take more stack than a
// few. The program runs on a stack of its own, filled with a pattern first,
// so the depth it reached can be read back afterwards.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "testkit.h"
#include "view/frame.h"
#include "view/menu_bar.h"
#include "view/view_menu.h"
#include "view_testkit.h"

namespace {

constexpr size_t stack_size = 8 << 20;
constexpr uint8_t paint = 0xA5;

struct session_result {
  int code = -1;
  size_t stack_used = 0;
  std::string transcript;
};

struct session_args {
  std::string script;
  session_result result;
};

void* run_program(void* p) {
  auto* args = static_cast<session_args*>(p);
  try {
    korvitus_main();
  } catch (const machine_halt& h) {
    args->result.code = h.code;
  }
  return nullptr;
}

class ZoomSession : public ::testing::Test {
 protected:
  void SetUp() override {
    home = std::filesystem::current_path();
    dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::current_path(dir);
    // Every point escapes at once: a flat image, computed in a moment.
    write_file("KORVITUS.CFG", view_cfg_text({10, 11, -1.25f}));
  }
  void TearDown() override {
    scr_unbind();
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }

  // The first image, `zooms` zooms with the whole-screen box (each a new
  // image of the same view), End in the last view menu, End in the main
  // menu.
  session_result run_zooms(int zooms) {
    session_args args;
    args.script = " C\\rE";
    for (int i = 0; i < zooms; ++i) args.script += "ZOOE\\rE";
    args.script += "EE";
    scr_unbind();
    headless_begin(args.script);
    machine_power_on(MACHINE_PC, nullptr);
    headless_transcript_clear();
    kbd_key = 0;

    std::vector<uint8_t> stack(stack_size, paint);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, run_program, &args), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    // The stack grows down from the end: the lowest byte touched marks it.
    size_t untouched = 0;
    while (untouched < stack.size() && stack[untouched] == paint) ++untouched;
    args.result.stack_used = stack.size() - untouched;
    args.result.transcript = headless_transcript();
    std::free(bar_buf);  // allocated once by each run of the program
    std::free(frame_buf);
    bar_buf = frame_buf = nullptr;
    return args.result;
  }

  std::filesystem::path home;
  std::string dir;
};

TEST_F(ZoomSession, ThousandsOfZoomsTakeNoMoreStackThanAFew) {
  session_result few = run_zooms(3);
  ASSERT_EQ(few.code, 0);
  session_result many = run_zooms(3000);
  ASSERT_EQ(many.code, 0);
  // Each image ends in its view menu; End in the last one leads straight
  // back to the main menu, and E there ends the program.
  EXPECT_EQ(occurrences(many.transcript, "  V-View  Z-Zoom  E-End"), 3001u);
  EXPECT_EQ(occurrences(many.transcript, "KORVITUS Main Menu."), 2u);
  EXPECT_EQ(view_depth, 0);
  EXPECT_TRUE(std::filesystem::exists("DEFAULT.PID"));
  EXPECT_FALSE(std::filesystem::exists("KORVITUS.$$$"));
  // A nested image costs some hundred bytes of stack: thousands would show.
  EXPECT_LE(many.stack_used, few.stack_used + 4096)
      << "3 zooms: " << few.stack_used << " bytes, 3000: " << many.stack_used;
}

}  // namespace
