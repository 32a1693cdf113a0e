// A powered machine in a fresh directory for the file subsystem's tests:
// DOS files land in the directory, keys come from a key script.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "display/display.h"
#include "frontend/headless.h"
#include "frontend/session.h"
#include "machine/machine.h"
#include "shell/shell.h"
#include "testkit.h"

struct files_machine : ::testing::Test {
  std::string dir;
  std::filesystem::path home;

  void SetUp() override {
    home = std::filesystem::current_path();
    dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    scr_unbind();
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
  }
  // Switches the machine on with the display driver bound, no key pending
  // and an empty transcript.
  void power_on(const std::string& script, machine_kind kind = MACHINE_PC) { headless_session(kind, script); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  const std::string& transcript() const { return headless_transcript(); }
};

// Runs `body`, which must end the program; gives its exit code.
template <typename F>
int exit_code_of(F body) {
  try {
    body();
  } catch (const machine_halt& h) {
    return h.code;
  }
  return -1;
}
