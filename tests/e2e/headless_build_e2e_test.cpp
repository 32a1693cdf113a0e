// build/korvitus-headless, the program with the headless front end alone:
// the same files as build/korvitus from the same key script, and no other
// front end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testkit.h"

namespace {

TEST(HeadlessBuild, MakesTheSameFilesAsTheFullProgram) {
  const char* machines[] = {"pc", "z100"};
  // The PNGs say when they were made.
  setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
  for (const char* machine : machines) {
    // C and Return start an image under the default name; the key after 3000 polls stops it for
    // half.png. L and Return then resume the file and finish it for whole.png, so saving and
    // loading are compared too.
    const std::string script = "xC\\rE{poll 3000}V{screen half.png}EL\\r{screen whole.png}EE";
    // Each program gets its own directory, since both write the same file names.
    const std::string full = make_temp_dir(), alone = make_temp_dir();
    install_default_cfg(full, machine);
    install_default_cfg(alone, machine);
    const run_result a = run_korvitus(full, script, {{"KORVITUS_MACHINE", machine}});
    // This call passes no environment map, so the variable is set in the test's own process for
    // the child to inherit, then removed.
    setenv("KORVITUS_MACHINE", machine, 1);
    const run_result b = run_program(build_program("korvitus-headless"), {}, alone, script);
    unsetenv("KORVITUS_MACHINE");
    EXPECT_EQ(a.code, 0) << machine;
    EXPECT_EQ(b.code, 0) << machine << ": " << b.err;
    for (const char* file : {"DEFAULT.PID", "half.png", "whole.png"}) {
      const std::string made = read_file(alone + "/" + file);
      // Two empty results would compare equal below.
      EXPECT_FALSE(made.empty()) << machine << " " << file;
      // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message.
      EXPECT_TRUE(made == read_file(full + "/" + file)) << machine << " " << file << " differs";
    }
  }
  unsetenv("SOURCE_DATE_EPOCH");
}

TEST(HeadlessBuild, RefusesTheOtherFrontEnds) {
  for (const char* front : {"window", "terminal"}) {
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    setenv("KORVITUS_FRONTEND", front, 1);
    const run_result r = run_program(build_program("korvitus-headless"), {}, dir, "xE");
    unsetenv("KORVITUS_FRONTEND");
    EXPECT_EQ(r.code, 2) << front;
    // The full program also exits with 2 when its terminal module refuses, so the message is
    // checked too.
    EXPECT_NE(r.err.find("not part of this build"), std::string::npos) << front << ": " << r.err;
  }
}

}  // namespace
