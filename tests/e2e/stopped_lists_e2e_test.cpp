// Stopped pictures whose lists hold as many pairs as a file may, end to
// end: korvitus-pid check and the load agree on what can be resumed. A file
// at the limit is resumed to the end of its image (the pair store keeps
// room for the computation that goes on); one pair more, or a store's worth
// (32,766), is refused by both before anything is drawn, the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/pair_store.h"
#include "pid_tokens.h"
#include "testkit.h"

namespace {

const std::string alert = "\x07\r\nTYPE ANY KEY TO CONTINUE:";

// Pairs of neighbouring pixels on the PC's screen, in both directions, n of
// them: blocks of the last pass.
std::vector<pid_pair> neighbours(long n) {
  std::vector<pid_pair> out;
  const int16_t steps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; ++x)
      for (const auto& d : steps) {
        const int16_t x2 = static_cast<int16_t>(x + d[0]), y2 = static_cast<int16_t>(y + d[1]);
        if (x2 >= 0 && x2 < 320 && y2 >= 0 && y2 < 200 && static_cast<long>(out.size()) < n)
          out.push_back({x, y, 1, x2, y2, 0});
      }
  return out;
}

TEST(StoppedLists, TheCheckAndTheLoadAgreeOnTheLargestFile) {
  const std::string dir = make_temp_dir();
  install_default_cfg(dir);
  ASSERT_EQ(run_korvitus(dir, " C\\rE{poll 2}xEE").code, 0);
  const std::string like = read_file(dir + "/DEFAULT.PID");
  const std::string tool = build_program("korvitus-pid");
  const std::string limit = "more than " + std::to_string(PAIR_RESUMABLE) + " pairs";
  // The number the manual gives is the program's.
  EXPECT_NE(read_file(source_path("KORVITUS.DOC")).find(limit), std::string::npos);
  for (long n : {PAIR_RESUMABLE, PAIR_RESUMABLE + 1, static_cast<long>(PAIR_POOL_SIZE - 1)}) {
    SCOPED_TRACE(n);
    // Most of them backward pairs, the rest seeds for a next pass.
    std::vector<pid_pair> all = neighbours(n), lists[6];
    lists[5].assign(all.begin(), all.begin() + 2000);
    lists[4].assign(all.begin() + 2000, all.end());
    const std::string file = pid_interrupted(like, 160, 100, 8, 512, 1, lists);
    write_file(dir + "/DEFAULT.PID", file);
    const run_result check = run_program(tool, {"check", "DEFAULT.PID"}, dir);
    const run_result load = run_korvitus(dir, " L\\rkEE");
    if (n <= PAIR_RESUMABLE) {
      EXPECT_EQ(check.code, 0) << check.out << check.err;
      EXPECT_EQ(check.out, "DEFAULT.PID: ok\n");
      // Resumed to the end: the new file is a complete picture, sound.
      EXPECT_EQ(load.code, 0) << load.err;
      EXPECT_EQ(load.transcript.find("EXHAUSTED"), std::string::npos);
      EXPECT_EQ(load.transcript.find("file damaged"), std::string::npos);
      const run_result again = run_program(tool, {"check", "DEFAULT.PID"}, dir);
      EXPECT_EQ(again.out, "DEFAULT.PID: ok\n");
      EXPECT_NE(run_program(tool, {"info", "DEFAULT.PID"}, dir).out.find("complete"), std::string::npos);
    } else {
      EXPECT_EQ(check.code, 1);
      EXPECT_NE(check.out.find(": " + limit + "\n"), std::string::npos) << check.out;
      EXPECT_EQ(load.code, 0) << load.err;
      EXPECT_NE(load.transcript.find(": " + limit + alert), std::string::npos);
      EXPECT_EQ(load.transcript.find("Loading setup data"), std::string::npos);
      EXPECT_EQ(read_file(dir + "/DEFAULT.PID"), file);
    }
    EXPECT_FALSE(file_exists(dir + "/KORVITUS.$$$"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
