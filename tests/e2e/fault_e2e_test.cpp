// Faults around the program's files, end to end: the disk full or the file
// size limit reached while a picture or the configuration is written, the
// process killed at any moment while it computes or saves, files that are
// missing, unreadable or damaged, and names that reach out of the
// directory. The named picture file and KORVITUS.CFG are always either the
// old complete file or the new complete file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

const std::string alert = "\x07\r\nTYPE ANY KEY TO CONTINUE:";
// A new picture of the default view, then the program ends.
const std::string create_default = " C\\rEEE";
// The same when the picture cannot be written: a key for the alert.
const std::string create_failing = " C\\rEkEE";
// A picture whose view starts at -2 (the form's first field changed).
const std::string create_other = " C\\rC-2\\rEEE";
// The parameters edited and saved: x_min becomes -2.
const std::string save_cfg = " PC-2\\rEYE";
const std::string save_failing = " PC-2\\rEYkE";

struct fault_e2e : ::testing::Test {
  std::string dir, side;  // the program's directory; its outputs go to side
  void SetUp() override {
    dir = make_temp_dir();
    side = make_temp_dir();
    install_default_cfg(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    fs::remove_all(side);
  }
  std::string file(const std::string& name) const { return read_file(dir + "/" + name); }
  bool exists(const std::string& name) const { return file_exists(dir + "/" + name); }
  // The program's own outputs stay out of its directory, so that only its
  // DOS files change there.
  std::map<std::string, std::string> outputs() const {
    return {{"KORVITUS_TRANSCRIPT", side + "/transcript"},
            {"KORVITUS_SCREEN", side + "/screen.png"},
            {"KORVITUS_STATS", side + "/stats"}};
  }
  run_result run(const std::string& script, long long file_size_limit = 0) const {
    if (file_size_limit > 0) return run_korvitus_capped(dir, script, file_size_limit);
    run_result r = wait_korvitus(start_korvitus(dir, script, outputs()));
    r.transcript = read_file(side + "/transcript");
    return r;
  }
  // The files that are neither the configuration nor the named picture.
  std::vector<std::string> others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      if (n != "KORVITUS.CFG" && n != "DEFAULT.PID") names.push_back(n);
    }
    return names;
  }
};

TEST_F(fault_e2e, FileSizeLimitWhileAPictureIsWritten) {
  ASSERT_EQ(run(create_other).code, 0);
  const std::string old = file("DEFAULT.PID");
  ASSERT_EQ(run(create_default).code, 0);
  const std::string whole = file("DEFAULT.PID");
  ASSERT_NE(whole, old);
  // The copy at its first name, and at the next when a copy left behind
  // holds the first.
  for (const char* left : {"", "KORVITUS.$$$"}) {
    if (*left) write_file(dir + "/" + left, "left behind");
    for (long long limit :
         {1LL, 31LL, 100LL, 300LL, 2000LL, 4096LL, 8000LL, static_cast<long long>(whole.size()) - 1}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + " " + left);
      write_file(dir + "/DEFAULT.PID", old);
      const run_result r = run(create_failing, limit);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.transcript.find("\r\nerror writing DEFAULT.PID, old file kept" + alert), std::string::npos);
      EXPECT_EQ(file("DEFAULT.PID"), old);
      EXPECT_EQ(others(), *left ? std::vector<std::string>{left} : std::vector<std::string>{});
    }
    if (*left) {
      EXPECT_EQ(file(left), "left behind");
      fs::remove(dir + "/" + left);
    }
  }
  // Without an old file there is none afterwards.
  fs::remove(dir + "/DEFAULT.PID");
  EXPECT_EQ(run(create_failing, 2000).code, 0);
  EXPECT_FALSE(exists("DEFAULT.PID"));
  // With room for the whole file it is written.
  EXPECT_EQ(run(create_default, static_cast<long long>(whole.size())).code, 0);
  EXPECT_EQ(file("DEFAULT.PID"), whole);
}

TEST_F(fault_e2e, FileSizeLimitWhileTheConfigurationIsSaved) {
  const std::string old = file("KORVITUS.CFG");
  for (const char* left : {"", "KORVITUS.CF$"}) {
    if (*left) write_file(dir + "/" + left, "left behind");
    for (long long limit : {1LL, 40LL, 150LL}) {  // the new file has 159 bytes
      SCOPED_TRACE("limit " + std::to_string(limit) + " " + left);
      const run_result r = run(save_failing, limit);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.transcript.find("\r\nerror writing file" + alert), std::string::npos);
      EXPECT_EQ(file("KORVITUS.CFG"), old);
      EXPECT_EQ(others(), *left ? std::vector<std::string>{left} : std::vector<std::string>{});
    }
    if (*left) {
      EXPECT_EQ(file(left), "left behind");
      fs::remove(dir + "/" + left);
    }
  }
  EXPECT_EQ(run(save_cfg).code, 0);
  EXPECT_NE(file("KORVITUS.CFG"), old);
}

// A tiny file system of its own, nearly full (only where mounting is
// allowed, as for root).
TEST_F(fault_e2e, DiskFullWhileAPictureAndTheConfigurationAreWritten) {
  ASSERT_EQ(run(create_other).code, 0);
  const std::string old_pid = file("DEFAULT.PID"), old_cfg = file("KORVITUS.CFG");
  const std::string disk = make_temp_dir();
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    fs::remove_all(disk);
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  write_file(disk + "/KORVITUS.CFG", old_cfg);
  write_file(disk + "/DEFAULT.PID", old_pid);
  // Copies left behind at the first temporary names: the new ones go to
  // the next names, and are removed all the same.
  write_file(disk + "/KORVITUS.$$$", "left behind");
  write_file(disk + "/KORVITUS.CF$", "left behind");
  // Fill it up to a few blocks.
  std::string filler(1024, 'x');
  for (int k = 0;; ++k) {
    struct statvfs st;
    statvfs(disk.c_str(), &st);
    if (st.f_bavail * st.f_bsize <= 4096) break;
    std::ofstream(disk + "/FILL" + std::to_string(k)) << filler;
  }
  const std::string keep = dir;
  dir = disk;
  run_result r = run(create_failing);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.transcript.find("\r\nerror writing DEFAULT.PID, old file kept"), std::string::npos) << r.transcript;
  EXPECT_EQ(file("DEFAULT.PID"), old_pid);
  EXPECT_EQ(file("KORVITUS.$$$"), "left behind");
  EXPECT_FALSE(exists("KORVITUS.$01"));
  // Now not even the configuration fits beside the rest.
  for (int k = 100;; ++k) {
    struct statvfs st;
    statvfs(disk.c_str(), &st);
    if (st.f_bavail == 0) break;
    std::ofstream(disk + "/FILL" + std::to_string(k)) << std::string(st.f_bsize, 'x');
  }
  r = run(save_failing);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.transcript.find("\r\nerror writing file"), std::string::npos) << r.transcript;
  EXPECT_EQ(file("KORVITUS.CFG"), old_cfg);
  EXPECT_EQ(file("KORVITUS.CF$"), "left behind");
  EXPECT_FALSE(exists("KORVITUS.C01"));
  dir = keep;
  umount(disk.c_str());
  fs::remove_all(disk);
}

// Runs the script, killing the process at the moment chosen: after `events`
// changes to the directory (create, write, close, rename, delete) and then
// `delay`, or after `delay` alone when events is 0.
int run_killed(const std::string& dir, const std::string& script, const std::map<std::string, std::string>& env,
               int events, std::chrono::microseconds delay) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, dir.c_str(),
                    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
  const korvitus_child child = start_korvitus(dir, script, env);
  int seen = 0;
  bool killed = false;
  const auto start = clock_type::now();
  while (!killed) {
    if (events > 0 && seen >= events) {
      std::this_thread::sleep_for(delay);
      kill(child.pid, SIGKILL);
      killed = true;
      break;
    }
    if (events == 0 && clock_type::now() - start >= delay) {
      kill(child.pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p = {watch, POLLIN, 0};
    poll(&p, 1, events > 0 ? 20 : 1);
    char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
      for (char* e = buf; e < buf + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len) ++seen;
    // The run may end before the moment comes.
    int status;
    if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
      close(watch);
      for (const std::string& f : {child.in_file, child.out_file, child.err_file}) unlink(f.c_str());
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  close(watch);
  return wait_korvitus(child).code;
}

// The events a whole run makes in the directory.
int count_events(const std::string& dir, const std::string& script, const std::map<std::string, std::string>& env) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, dir.c_str(),
                    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE);
  wait_korvitus(start_korvitus(dir, script, env));
  int seen = 0;
  char buf[4096];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
    for (char* e = buf; e < buf + n; e += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(e)->len) ++seen;
  close(watch);
  return seen;
}

struct scenario {
  const char* name;
  std::string script;
  const char* file;  // the file it writes: the old one (or none) until it is complete
  const char* left;  // a file left at the first temporary name, which stays as it is
  bool name_is_dir;  // DEFAULT.PID is a directory: the picture takes DEFAULT1.PID
};

TEST_F(fault_e2e, KilledAtAnyMomentTheFilesAreOldOrNew) {
  // The old picture, and the new files as a whole run leaves them.
  ASSERT_EQ(run(create_other).code, 0);
  const std::string old_pid = file("DEFAULT.PID"), old_cfg = file("KORVITUS.CFG");
  ASSERT_EQ(run(create_default).code, 0);
  const std::string new_pid = file("DEFAULT.PID");
  ASSERT_EQ(run(save_cfg).code, 0);
  const std::string new_cfg = file("KORVITUS.CFG");
  ASSERT_NE(old_pid, new_pid);
  ASSERT_NE(old_cfg, new_cfg);
  const std::string left_behind = "left by a run killed before";

  std::mt19937 rng(8);
  const scenario scenarios[] = {
      {"picture", create_default, "DEFAULT.PID", nullptr, false},
      {"configuration", save_cfg, "KORVITUS.CFG", nullptr, false},
      {"picture beside a copy left behind", create_default, "DEFAULT.PID", "KORVITUS.$$$", false},
      {"configuration beside a copy left behind", save_cfg, "KORVITUS.CFG", "KORVITUS.CF$", false},
      {"picture whose name is a directory", create_failing, "DEFAULT1.PID", nullptr, true},
  };
  long tried = 0, at_events = 0, killed = 0;
  for (const scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    const std::string old_file = s.file == std::string("KORVITUS.CFG") ? old_cfg : s.name_is_dir ? "" : old_pid;
    const std::string new_file = s.file == std::string("KORVITUS.CFG") ? new_cfg : new_pid;
    auto reset = [&] {
      for (const std::string& n : others()) fs::remove(dir + "/" + n);
      fs::remove_all(dir + "/DEFAULT.PID");
      if (s.name_is_dir)
        fs::create_directory(dir + "/DEFAULT.PID");
      else
        write_file(dir + "/DEFAULT.PID", old_pid);
      write_file(dir + "/KORVITUS.CFG", old_cfg);
      if (s.left) write_file(dir + "/" + s.left, left_behind);
    };
    reset();
    const int events = count_events(dir, s.script, outputs());
    reset();
    const auto t0 = clock_type::now();
    run(s.script);
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - t0);
    ASSERT_EQ(file(s.file), new_file);
    ASSERT_GT(events, 2);
    // Every change the run makes to the directory, each with a few random
    // delays after it; then random moments over the whole run.
    std::vector<std::pair<int, std::chrono::microseconds>> moments;
    for (int e = 1; e <= events; ++e)
      for (int k = 0; k < 8; ++k) moments.push_back({e, std::chrono::microseconds(k == 0 ? 0 : rng() % 1500)});
    for (int k = 0; k < 60; ++k)
      moments.push_back({0, std::chrono::microseconds(rng() % (whole_run.count() * 6 / 5 + 1))});
    int old_left = 0, new_left = 0;
    for (const auto& [e, delay] : moments) {
      reset();
      const int code = run_killed(dir, s.script, outputs(), e, delay);
      ++tried;
      if (e > 0) ++at_events;
      if (code == 128 + SIGKILL) ++killed;
      const std::string cfg = file("KORVITUS.CFG"), made = file(s.file);
      if (s.name_is_dir) {
        ASSERT_TRUE(fs::is_directory(dir + "/DEFAULT.PID"));
      } else {
        const std::string pid = file("DEFAULT.PID");
        ASSERT_TRUE(pid == old_pid || pid == new_pid) << "event " << e << " +" << delay.count() << " us";
      }
      ASSERT_TRUE(cfg == old_cfg || cfg == new_cfg) << "event " << e << " +" << delay.count() << " us";
      ASSERT_TRUE(made == old_file || made == new_file) << "event " << e << " +" << delay.count() << " us";
      if (s.left) {
        ASSERT_EQ(file(s.left), left_behind);
      }
      (made == old_file ? old_left : new_left)++;
      // The program starts again and goes on from whatever is left.
      if (tried % 16 == 0 && !s.name_is_dir) {
        const run_result again = run(" L\\rEE");
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.transcript.find("file damaged"), std::string::npos);
      }
    }
    // Killed before the rename and after it.
    EXPECT_GT(old_left, 0);
    EXPECT_GT(new_left, 0);
    std::printf("%s: %d directory changes, a whole run %ld us; old file left %d times, new %d\n", s.name, events,
                static_cast<long>(whole_run.count()), old_left, new_left);
  }
  std::printf("%ld kill points tried (%ld at changes to the directory), %ld killed before the end\n", tried, at_events,
              killed);
  EXPECT_GT(killed, tried / 2);
}

TEST_F(fault_e2e, MissingAndUnreadableFiles) {
  // KORVITUS.CFG: missing, or a directory of that name that cannot be read.
  fs::remove(dir + "/KORVITUS.CFG");
  run_result r = run(" k");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.transcript.find("Loading from KORVITUS.CFG\r\n\r\nerror openning file" + alert), std::string::npos)
      << r.transcript;
  // A directory is no file: it cannot be opened.
  fs::create_directory(dir + "/KORVITUS.CFG");
  r = run(" k");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.transcript.find("Loading from KORVITUS.CFG\r\n\r\nerror openning file" + alert), std::string::npos)
      << r.transcript;
  fs::remove(dir + "/KORVITUS.CFG");
  install_default_cfg(dir);
  if (geteuid() != 0) {
    fs::permissions(dir + "/KORVITUS.CFG", fs::perms::none);
    r = run(" k");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.transcript.find("\r\nerror openning file" + alert), std::string::npos);
    fs::permissions(dir + "/KORVITUS.CFG", fs::perms::owner_read | fs::perms::owner_write);
  }
  // A picture: missing, a directory, or damaged; each time back to the
  // main menu with nothing written.
  r = run(" L\\rkE");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.transcript.find("\r\nerror openning file" + alert), std::string::npos);
  fs::create_directory(dir + "/DEFAULT.PID");
  r = run(" L\\rkE");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.transcript.find("\r\nerror openning file" + alert), std::string::npos);
  fs::remove(dir + "/DEFAULT.PID");
  ASSERT_EQ(run(create_default).code, 0);
  const std::string whole = file("DEFAULT.PID");
  const std::string cut = whole.substr(0, whole.size() - 5);
  write_file(dir + "/DEFAULT.PID", cut);
  r = run(" L\\rkE");
  EXPECT_EQ(r.code, 0);
  const size_t refused =
      r.transcript.find("\r\nfile damaged at byte " + std::to_string(cut.size()) + ": file ends early" + alert);
  ASSERT_NE(refused, std::string::npos) << r.transcript;
  EXPECT_NE(r.transcript.find("Select Option:", refused), std::string::npos);
  EXPECT_EQ(r.transcript.find("Loading setup data"), std::string::npos);
  EXPECT_EQ(file("DEFAULT.PID"), cut);
  EXPECT_TRUE(others().empty());
}

TEST_F(fault_e2e, NamesWithPathSeparatorsLeaveTheDirectoryAlone) {
  // A picture beside the directory that a name could reach.
  ASSERT_EQ(run(create_default).code, 0);
  const std::string whole = file("DEFAULT.PID");
  const fs::path outside = fs::path(dir).parent_path();
  fs::create_directory(dir + "/sub");
  write_file(dir + "/sub/X.PID", whole);
  for (const char* typed : {"sub/x", "sub\\\\x", "..\\\\x", "../x", "c:x", "/tmp/x"}) {
    SCOPED_TRACE(typed);
    const run_result r = run(std::string(" L") + typed + "\\r\\rEE");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.transcript.find(" not allowed.Present file name is 'DEFAULT'"), std::string::npos) << r.transcript;
    // The empty line then loads DEFAULT.PID of the directory itself.
    EXPECT_EQ(file("DEFAULT.PID"), whole);
    EXPECT_EQ(read_file(dir + "/sub/X.PID"), whole);
  }
  EXPECT_FALSE(file_exists(outside.string() + "/X.PID"));
}

}  // namespace
