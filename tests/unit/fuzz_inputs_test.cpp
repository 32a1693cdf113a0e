// The inputs of the fuzz targets: the seed corpus, made from files the
// program writes (into <build>/fuzz-corpus/<target>/, which `make fuzz`
// starts from), and every input the fuzzers found that once went wrong
// (tests/fuzz/regressions/<target>/), replayed through the same harness.
#include <filesystem>
#include <string>

#include "../fuzz/harness.h"
#include "engine_fixture.h"
#include "pid_tokens.h"

namespace {

namespace fs = std::filesystem;

void record_failure(const char* what) { ADD_FAILURE() << what; }

struct fuzz_inputs : engine_machine {
  void SetUp() override {
    engine_machine::SetUp();
    fuzz_fail = record_failure;
  }
  static std::string corpus_dir(const std::string& target) {
    const std::string bin = KORVITUS_BIN;
    return bin.substr(0, bin.rfind('/') + 1) + "fuzz-corpus/" + target;
  }
  // The check's verdict on a picture file under the bound display.
  pid_verdict check(const std::string& file) {
    write_file(path("T.PID"), file);
    return fuzz::check("T.PID").verdict;
  }
  static int run(const std::string& target, const std::string& input) {
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    if (target == "pid_load") return fuzz_pid_load(data, input.size());
    if (target == "cfg_load") return fuzz_cfg_load(data, input.size());
    return fuzz_codec(data, input.size());
  }
};

TEST_F(fuzz_inputs, SeedCorpusFromTheProgramsFiles) {
  std::vector<std::pair<std::string, std::string>> pids;  // name, file
  for (machine_kind kind : {MACHINE_PC, MACHINE_Z100}) {
    const std::string m = kind == MACHINE_PC ? "pc" : "z100";
    power_on("", kind);
    view_params v;
    if (kind == MACHINE_Z100) v.colors = {0, 1, 2, 7};
    ASSERT_EQ(create(v), 0);
    const std::string whole = pid();
    const long polls = static_cast<long>(machine_stats.queries);
    pids.push_back({m + "-whole", whole});
    for (long n : {2L, 40L, polls / 3, polls - 50}) {
      power_on("{poll " + std::to_string(n) + "}x", kind);
      ASSERT_EQ(create(v), 0);
      pids.push_back({m + "-part-" + std::to_string(n), pid()});
    }
    // A small view for short files, and the older form of two of them.
    view_params small;
    small.x_min = -0.75f;
    small.x_max = -0.73f;
    small.y_min = 0.1f;
    small.colors = {1, 2};
    small.contours = {20};
    power_on("{poll 30}x", kind);
    ASSERT_EQ(create(small), 0);
    pids.push_back({m + "-small-part", pid()});
    pids.push_back({m + "-small-part-older", pid_join(pid_split(pid()), false)});
    pids.push_back({m + "-whole-older", pid_join(pid_split(whole), false)});
    if (kind == MACHINE_PC) {
      // Stopped pictures whose lists are as long as a file may hold them,
      // and a thousand seeds: the resumes that cost the pair store most.
      std::vector<pid_pair> near[6], seeds[6];
      for (int16_t y = 0; y < 200 && static_cast<long>(near[4].size()) < PAIR_RESUMABLE; ++y)
        for (int16_t x = 0; x < 320; ++x)
          for (int16_t d : {1, -1})
            if (x + d >= 0 && x + d < 320 && static_cast<long>(near[4].size()) < PAIR_RESUMABLE)
              near[4].push_back({x, y, 1, static_cast<int16_t>(x + d), y, 0});
      for (int16_t y = 0; y < 200 && seeds[0].size() < 1000; y = static_cast<int16_t>(y + 2))
        for (int16_t x = 0; x + 2 < 320 && seeds[0].size() < 1000; x = static_cast<int16_t>(x + 4))
          seeds[0].push_back({x, y, 2, static_cast<int16_t>(x + 2), y, 0});
      pids.push_back({m + "-most-pairs", pid_interrupted(whole, 160, 100, 3, 512, 1, near)});
      pids.push_back({m + "-many-seeds", pid_interrupted(whole, 160, 100, 3, 512, 1, seeds)});
    }
    for (const auto& [name, file] : pids)
      if (name.starts_with(m)) {
        EXPECT_EQ(check(file), PID_SOUND) << name;
      }
  }
  for (const char* target : {"pid_load", "cfg_load", "codec"}) fs::create_directories(corpus_dir(target));
  for (const auto& [name, file] : pids) {
    write_file(corpus_dir("pid_load") + "/" + name, file);
    // The codec's words: the binary part.
    write_file(corpus_dir("codec") + "/" + name, file.substr(pid_split(file).binary_offset(file[0] == 'K')));
  }
  for (const char* m : {"pc", "z100"})
    write_file(corpus_dir("cfg_load") + "/" + m, read_file(source_path(std::string("config/") + m + "/KORVITUS.CFG")));
}

TEST_F(fuzz_inputs, FoundInputsStayMended) {
  long inputs = 0;
  for (const char* target : {"pid_load", "cfg_load", "codec"}) {
    const fs::path dir = source_path(std::string("tests/fuzz/regressions/") + target);
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
      SCOPED_TRACE(std::string(target) + "/" + e.path().filename().string());
      run(target, read_file(e.path().string()));
      ++inputs;
    }
  }
  std::printf("%ld inputs replayed\n", inputs);
}

// The harness itself: each property holds on the seeds, and a damaged file
// goes the way of a refusal.
TEST_F(fuzz_inputs, HarnessOnSoundAndDamagedFiles) {
  power_on("");
  view_params v;
  power_on("{poll 500}x");
  ASSERT_EQ(create(v), 0);
  const std::string part = pid();
  run("pid_load", part);
  EXPECT_NE(pid(), part);  // resumed to the end of the image
  EXPECT_EQ(fuzz::check("DEFAULT.PID").complete, 1);
  pid_parts p = pid_split(part);
  p.tokens[3].value = 0;
  run("pid_load", pid_join(p, true));
  EXPECT_NE(headless_transcript().find("file damaged at byte"), std::string::npos);
  run("cfg_load", read_file(source_path("config/pc/KORVITUS.CFG")));
  run("codec", part);
  run("codec", "");
}

}  // namespace
