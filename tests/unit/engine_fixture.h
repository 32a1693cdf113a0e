// A powered machine in a fresh directory for the image engine's tests:
// images are computed in-process and their picture data files read back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/tracer.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "files_fixture.h"
#include "frontend/headless.h"
#include "machine/machine.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "testkit.h"

// The parameters of one image.
struct view_params {
  float x_min = -2.25f, x_max = 0.75f, y_min = -1.125f;
  std::vector<int16_t> colors = {0, 1, 2, 3};
  std::vector<int16_t> contours = {10, 30, 100};
};

struct engine_machine : files_machine {
  void TearDown() override {
    files_machine::TearDown();
    trace_unmended = 0;
    image_view_menu = 1;
  }
  void power_on(const std::string& script = "", machine_kind kind = MACHINE_PC) {
    files_machine::power_on(script, kind);
    load_mode = save_mode = 0;
  }
  static void set_params(const view_params& v) {
    x_min = v.x_min;
    x_max = v.x_max;
    y_min = v.y_min;
    image_colors = static_cast<int16_t>(v.colors.size());
    for (size_t k = 0; k < v.colors.size(); ++k) level_color[k] = v.colors[k];
    for (size_t k = 0; k < v.contours.size(); ++k) contour[k] = v.contours[k];
    max_iter = v.contours.back();
  }
  // Computes a new image as "Create image" does after the dialogs; the
  // exit code of a halt, or 0 when the image ended normally.
  static int create(const view_params& v) {
    set_params(v);
    std::strcpy(pic_name, "DEFAULT");
    std::strcpy(pic_ext, ".PID");
    image_view_menu = 0;
    try {
      create_picture();
    } catch (const machine_halt& h) {
      return h.code;
    }
    return 0;
  }
  // Resumes DEFAULT.PID through the load flow (the name prompt answered
  // with Enter); the script's further keys follow.
  static int resume(const std::string& then) {
    headless_begin("\\r" + then);
    kbd_key = 0;
    image_view_menu = 0;
    try {
      load_flow();
    } catch (const machine_halt& h) {
      return h.code;
    }
    return 0;
  }
  // The create of v stopped by a key at the n-th poll, then resumed once,
  // or twice when the resumed run is stopped at its m-th poll as well; the
  // final picture data file.
  std::string interrupted(const view_params& v, long n, long m = 0, machine_kind kind = MACHINE_PC) {
    power_on("{poll " + std::to_string(n) + "}x", kind);
    EXPECT_EQ(create(v), 0);
    if (m > 0) {
      power_on("", kind);
      EXPECT_EQ(resume("{poll " + std::to_string(m) + "}x"), 0);
    }
    power_on("", kind);
    EXPECT_EQ(resume(""), 0);
    return pid();
  }
  template <typename F>
  static int exit_code(F body) {
    return exit_code_of(body);
  }
  std::string pid() const { return read_file(path("DEFAULT.PID")); }
};
