// make run as the README gives it: MACHINE on make's command line and
// KORVITUS_MACHINE in the environment both choose the machine, and with it
// the work folder and the configuration it starts with. Read from the
// commands make would run (make -n), so nothing is built or started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testkit.h"

namespace {

struct run_case {
  const char* make_arg;     // on make's command line ("" none)
  const char* env_machine;  // KORVITUS_MACHINE in the environment (nullptr: unset)
  const char* folder;       // where the program starts
  const char* config;       // what it gets when the folder has no KORVITUS.CFG
  const char* machine;      // the KORVITUS_MACHINE it runs with
};

TEST(MakeRun, EitherSpellingChoosesTheMachineAndItsFolder) {
  const run_case cases[] = {
      {"", nullptr, "work", "config/pc/", "pc"},
      {"MACHINE=z100", nullptr, "work/z100", "config/z100/", "z100"},
      {"", "z100", "work/z100", "config/z100/", "z100"},
      {"MACHINE=pc", "z100", "work", "config/pc/", "pc"},  // the command line wins
      {"", "clone", "work", "config/pc/", "clone"},        // a PC compatible keeps the PC's files
  };
  for (const run_case& c : cases) {
    SCOPED_TRACE(std::string(c.make_arg) + " KORVITUS_MACHINE=" + (c.env_machine ? c.env_machine : "(unset)"));
    if (c.env_machine)
      setenv("KORVITUS_MACHINE", c.env_machine, 1);
    else
      unsetenv("KORVITUS_MACHINE");
    std::vector<std::string> args = {"-n", "-C", KORVITUS_SOURCE_DIR, "run"};
    if (*c.make_arg) args.push_back(c.make_arg);
    const run_result r = run_program("/usr/bin/make", args, "/");
    unsetenv("KORVITUS_MACHINE");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string folder = c.folder;
    EXPECT_NE(r.out.find("cp " + std::string(c.config) + "KORVITUS.CFG " + folder + "/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cd " + folder + " && KORVITUS_MACHINE=" + c.machine + " "), std::string::npos) << r.out;
  }
}

}  // namespace
