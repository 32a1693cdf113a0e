// The program in a directory that others use too, end to end: two programs
// working in it at once, links planted at the names of its temporary files,
// a picture's name taken by something it may not replace, and special files
// (pipes, devices, directories) under the names it reads. Nothing is lost,
// nothing is written outside the directory, and every failure is said.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

const std::string alert = "\x07\r\nTYPE ANY KEY TO CONTINUE:";
// A picture of the default view under a name, then the program ends.
std::string create_named(const std::string& name) { return " C" + name + "\\rEEE"; }
const std::string create_default = create_named("");
// The same when the end of the picture brings an alert.
const std::string create_alerted = " C\\rEkEE";
// The parameters edited (x_min -2) and saved.
const std::string save_cfg = " PC-2\\rEYE";
// A picture of another view (x_min -2).
const std::string create_other = " CB\\rC-2\\rEEE";

// The pictures and the configuration as a run in a directory of their own
// makes them.
struct reference {
  std::string picture, other, cfg;
};

const reference& made_alone() {
  static const reference r = [] {
    reference made;
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    run_korvitus(dir, create_default);
    run_korvitus(dir, create_other);
    made.picture = read_file(dir + "/DEFAULT.PID");
    made.other = read_file(dir + "/B.PID");
    run_korvitus(dir, save_cfg);
    made.cfg = read_file(dir + "/KORVITUS.CFG");
    fs::remove_all(dir);
    return made;
  }();
  return r;
}

bool ended(const korvitus_child& child);

struct shared_dir : ::testing::Test {
  std::string dir, outside;  // the program's directory, and one beside it
  void SetUp() override {
    dir = make_temp_dir();
    outside = make_temp_dir();
    install_default_cfg(dir);
    ASSERT_FALSE(made_alone().picture.empty());
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove_all(outside);
  }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::set<std::string> names() const {
    std::set<std::string> n;
    for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
    return n;
  }
  // The program's own outputs go beside the directory, which then holds
  // only what the program writes as DOS files.
  std::map<std::string, std::string> outputs(const std::string& tag = "") const {
    return {{"KORVITUS_TRANSCRIPT", outside + "/transcript" + tag},
            {"KORVITUS_SCREEN", outside + "/screen" + tag + ".png"},
            {"KORVITUS_STATS", outside + "/stats" + tag}};
  }
  // A run that must end by itself within 20 s; a hang shows as 128 + SIGKILL.
  run_result run(const std::string& script, std::map<std::string, std::string> env = {}) const {
    for (const auto& [k, v] : outputs()) env.try_emplace(k, v);
    const korvitus_child child = start_korvitus(dir, script, env);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended(child)) {
      if (std::chrono::steady_clock::now() > deadline) kill(child.pid, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run_result r = wait_korvitus(child);
    r.transcript = read_file(outside + "/transcript");
    return r;
  }
};

// Whether the run has ended; it is left for wait_korvitus to collect.
bool ended(const korvitus_child& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Started a moment apart, both compute at once (each has its copy open
// while the other does), and each completes its own file byte for byte as
// it would alone. With one name for both, the file is one whole picture.
TEST_F(shared_dir, TwoProgramsInOneDirectoryEachCompleteTheirOwnPicture) {
  const reference& ref = made_alone();
  for (bool same_name : {false, true}) {
    SCOPED_TRACE(same_name ? "one name" : "two names");
    // About a second each.
    std::map<std::string, std::string> env = outputs("a");
    env["KORVITUS_SPEED"] = "1000000";
    const korvitus_child a = start_korvitus(dir, create_named(same_name ? "" : "A"), env);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    env = outputs("b");
    env["KORVITUS_SPEED"] = "1000000";
    const korvitus_child b = start_korvitus(dir, same_name ? " C\\rC-2\\rEEE" : create_other, env);
    bool both_copies = false;
    for (int k = 0; k < 4000 && !both_copies; k++) {
      const std::set<std::string> n = names();
      both_copies = n.contains("KORVITUS.$$$") && n.contains("KORVITUS.$01");
      if (!both_copies) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ended(a) && ended(b)) break;
    }
    EXPECT_TRUE(both_copies) << "the two runs did not overlap";
    const run_result ra = wait_korvitus(a), rb = wait_korvitus(b);
    EXPECT_EQ(ra.code, 0) << ra.err;
    EXPECT_EQ(rb.code, 0) << rb.err;
    if (same_name) {
      const std::string made = file("DEFAULT.PID");
      EXPECT_TRUE(made == ref.picture || made == ref.other);
      EXPECT_EQ(names(), (std::set<std::string>{"DEFAULT.PID", "KORVITUS.CFG"}));
    } else {
      EXPECT_EQ(file("A.PID"), ref.picture);
      EXPECT_EQ(file("B.PID"), ref.other);
      EXPECT_EQ(names(), (std::set<std::string>{"A.PID", "B.PID", "KORVITUS.CFG"}));
      fs::remove(at("A.PID"));
      fs::remove(at("B.PID"));
    }
  }
}

// A link at a temporary name, to a file outside or to nothing, is left as
// it is: the picture or the configuration is written to the next free name
// and then takes its own, and nothing outside the directory changes.
TEST_F(shared_dir, LinksPlantedAtTheTemporaryNamesAreNotWrittenThrough) {
  const reference& ref = made_alone();
  struct link_case {
    const char* temp;
    std::string script;
    const char* named;
    const std::string* made;
    bool target_exists;
  };
  const link_case cases[] = {
      {"KORVITUS.$$$", create_default, "DEFAULT.PID", &ref.picture, true},
      {"KORVITUS.$$$", create_default, "DEFAULT.PID", &ref.picture, false},
      {"KORVITUS.CF$", save_cfg, "KORVITUS.CFG", &ref.cfg, true},
      {"KORVITUS.CF$", save_cfg, "KORVITUS.CFG", &ref.cfg, false},
  };
  for (const link_case& c : cases) {
    SCOPED_TRACE(std::string(c.temp) + (c.target_exists ? " to a file" : " to nothing"));
    fs::remove(at("DEFAULT.PID"));
    install_default_cfg(dir);
    const std::string target = outside + "/victim";
    fs::remove(target);
    if (c.target_exists) write_file(target, "someone else's file");
    ASSERT_EQ(symlink(target.c_str(), at(c.temp).c_str()), 0);
    const run_result r = run(c.script);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(file_exists(target), c.target_exists);
    if (c.target_exists) {
      EXPECT_EQ(read_file(target), "someone else's file");
    }
    EXPECT_TRUE(fs::is_symlink(at(c.temp)));
    EXPECT_EQ(fs::read_symlink(at(c.temp)), target);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(c.named))));
    EXPECT_EQ(file(c.named), *c.made);
    std::set<std::string> expected = {"KORVITUS.CFG", c.temp};
    if (c.named != std::string("KORVITUS.CFG")) expected.insert(c.named);
    EXPECT_EQ(names(), expected);
    fs::remove(at(c.temp));
  }
}

// Something in the way of the picture's name that may not be replaced: the
// finished picture takes NAME1.PID (and the next load offers that name),
// and the program says so; what was in the way stays as it was.
TEST_F(shared_dir, ANameThatCannotBeReplacedKeepsThePictureUnderAnother) {
  const reference& ref = made_alone();
  const std::string target = outside + "/linked.pid";
  struct obstacle {
    const char* what;
    void (*make)(const std::string& path, const std::string& target);
  };
  const obstacle obstacles[] = {
      {"a directory", [](const std::string& p, const std::string&) { fs::create_directory(p); }},
      {"a link",
       [](const std::string& p, const std::string& t) {
         write_file(t, "a picture elsewhere");
         fs::create_symlink(t, p);
       }},
      {"a pipe", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0644); }},
  };
  for (const obstacle& o : obstacles) {
    SCOPED_TRACE(o.what);
    o.make(at("DEFAULT.PID"), target);
    const auto kind = fs::symlink_status(at("DEFAULT.PID")).type();
    const run_result r = run(" C\\rEkEL\\rEE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.transcript.find("\r\nerror replacing DEFAULT.PID, picture kept in DEFAULT1.PID" + alert),
              std::string::npos)
        << r.transcript;
    EXPECT_EQ(file("DEFAULT1.PID"), ref.picture);
    EXPECT_EQ(fs::symlink_status(at("DEFAULT.PID")).type(), kind);
    EXPECT_NE(r.transcript.find("Present file name is 'DEFAULT1'"), std::string::npos);
    EXPECT_EQ(names(), (std::set<std::string>{"DEFAULT.PID", "DEFAULT1.PID", "KORVITUS.CFG"}));
    if (fs::is_symlink(at("DEFAULT.PID"))) {
      EXPECT_EQ(read_file(target), "a picture elsewhere");
    }
    fs::remove(at("DEFAULT.PID"));
    fs::remove(at("DEFAULT1.PID"));
  }
  // With every other name taken too, the picture stays in its copy, which
  // the next picture leaves alone.
  fs::create_directory(at("DEFAULT.PID"));
  for (int k = 1; k <= 9; k++) write_file(at("DEFAULT" + std::to_string(k) + ".PID"), "taken");
  for (const char* copy : {"KORVITUS.$$$", "KORVITUS.$01"}) {
    const run_result r = run(create_alerted);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.transcript.find(std::string("\r\nerror replacing DEFAULT.PID, picture kept in ") + copy + alert),
              std::string::npos)
        << r.transcript;
    EXPECT_EQ(file(copy), ref.picture);
  }
  EXPECT_EQ(file("KORVITUS.$$$"), ref.picture);
  EXPECT_EQ(file("DEFAULT9.PID"), "taken");
}

// In a shared directory (sticky, as /tmp) a picture file of another user
// cannot be replaced; the new picture takes DEFAULT1.PID. Needs root, to
// make the two users.
TEST_F(shared_dir, APictureOfAnotherUserInAStickyDirectory) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  const uid_t other = 1, me = 65534;
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(outside, fs::perms::all);
  write_file(at("DEFAULT.PID"), "another user's picture");
  ASSERT_EQ(chown(at("DEFAULT.PID").c_str(), other, other), 0);
  fs::permissions(at("DEFAULT.PID"), static_cast<fs::perms>(0644));
  const std::string transcript = outside + "/sticky-transcript";
  const run_result r = run_program("/usr/bin/setpriv",
                                   {"--reuid=" + std::to_string(me), "--regid=" + std::to_string(me), "--clear-groups",
                                    "env", "KORVITUS_FRONTEND=headless", "KORVITUS_TRANSCRIPT=" + transcript,
                                    "KORVITUS_SCREEN=", "KORVITUS_STATS=", KORVITUS_BIN},
                                   dir, " C\\rEkEE");
  if (r.code == 126 || r.code == 127) GTEST_SKIP() << "cannot run as another user: " << r.err;
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(read_file(transcript).find("\r\nerror replacing DEFAULT.PID, picture kept in DEFAULT1.PID" + alert),
            std::string::npos)
      << read_file(transcript);
  EXPECT_EQ(file("DEFAULT.PID"), "another user's picture");
  EXPECT_EQ(file("DEFAULT1.PID"), made_alone().picture);
  EXPECT_EQ(names(), (std::set<std::string>{"DEFAULT.PID", "DEFAULT1.PID", "KORVITUS.CFG"}));
}

// A pipe or a device under a name the program reads is refused at once,
// as a file that cannot be opened, and never waited on or read for ever.
TEST_F(shared_dir, SpecialFilesAreNotOpened) {
  auto fifo = [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); };
  auto device = [](const std::string& p) { fs::create_symlink("/dev/zero", p); };
  for (auto make : {+fifo, +device}) {
    make(at("DEFAULT.PID"));
    run_result r = run(" L\\rkE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.transcript.find("\r\nerror openning file" + alert + "KORVITUS Main Menu."), std::string::npos)
        << r.transcript;
    fs::remove(at("DEFAULT.PID"));

    fs::remove(at("KORVITUS.CFG"));
    make(at("KORVITUS.CFG"));
    r = run(" k");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.transcript.find("Loading from KORVITUS.CFG\r\n\r\nerror openning file" + alert), std::string::npos);
    fs::remove(at("KORVITUS.CFG"));
    install_default_cfg(dir);

    const std::string rom = outside + "/rom";
    make(rom);
    r = run(" C\\rEEE", {{"KORVITUS_ROM", rom}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "korvitus: ROM file " + rom + " is not a regular file\n");
    fs::remove(rom);
  }
}

}  // namespace
