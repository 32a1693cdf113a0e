// build/korvitus-pid and the files around it: what it writes replaces only
// a regular file, and only as a whole; what it reads is a regular file no
// larger than a picture data file (or a PNG holding one) can be; names
// that begin with '-' are files; its exit codes stay 0, 1 and 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;

struct korvitus_pid_files : ::testing::Test {
  static inline std::string made;  // a complete picture and its PNG
  std::string dir;

  static void SetUpTestSuite() {
    made = make_temp_dir();
    install_default_cfg(made);
    const run_result r = run_korvitus(made, " C\\rE{screen " + made + "/whole.png}EE");
    ASSERT_EQ(r.code, 0) << r.err;
  }
  static void TearDownTestSuite() { fs::remove_all(made); }
  void SetUp() override {
    dir = make_temp_dir();
    fs::copy_file(made + "/DEFAULT.PID", dir + "/DEFAULT.PID");
  }
  void TearDown() override { fs::remove_all(dir); }

  run_result tool(const std::vector<std::string>& args, long long file_size_limit = 0) const {
    return run_program(build_program("korvitus-pid"), args, dir, "", file_size_limit);
  }
  run_result shell(const std::string& command) const { return run_program("/bin/bash", {"-c", command}, dir); }
  std::string tool_path() { return build_program("korvitus-pid"); }

  // The names in the directory, other than those given.
  std::vector<std::string> others(const std::vector<std::string>& known) const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) left.push_back(name);
    }
    return left;
  }
};

// Each command that writes, at a path that is no regular file: refused,
// the thing at the path left as it was, nothing else left behind.
TEST_F(korvitus_pid_files, NothingButARegularFileIsReplaced) {
  write_file(dir + "/target", "the file a link points to");
  fs::create_symlink("target", dir + "/link");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  fs::create_directory(dir + "/folder");
  std::vector<std::string> paths = {"link", "fifo", "folder"};
  // A device node of our own, where we may make one (the null device's numbers).
  if (mknod((dir + "/device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) paths.push_back("device");
  const std::vector<std::vector<std::string>> commands = {{"convert", "DEFAULT.PID", "--force", "-o"},
                                                          {"render", "DEFAULT.PID", "-o"}};
  for (const auto& command : commands)
    for (const std::string& path : paths) {
      std::vector<std::string> args = command;
      args.push_back(path);
      const run_result r = tool(args);
      EXPECT_EQ(r.code, 1) << command[0] << " " << path;
      EXPECT_NE(r.err.find("cannot write " + path + ": "), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(read_file(dir + "/target"), "the file a link points to");
  EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
  EXPECT_TRUE(fs::is_directory(dir + "/folder"));
  EXPECT_TRUE(fs::is_empty(dir + "/folder"));
  if (paths.size() == 4) {
    EXPECT_TRUE(fs::is_character_file(dir + "/device"));
  }
  EXPECT_EQ(others({"DEFAULT.PID", "target", "link", "fifo", "folder", "device"}), std::vector<std::string>{});
}

TEST_F(korvitus_pid_files, ConvertAsksBeforeReplacingAFile) {
  const std::string picture = read_file(dir + "/DEFAULT.PID");
  write_file(dir + "/OLD.PID", "a picture of last year");
  chmod((dir + "/OLD.PID").c_str(), 0640);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"convert", "DEFAULT.PID", "-o", "OLD.PID"}, {"convert", "DEFAULT.PID", "-o", dir + "/OLD.PID"}}) {
    const run_result r = tool(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "korvitus-pid: " + args[3] + " exists; --force replaces it\n");
    EXPECT_EQ(read_file(dir + "/OLD.PID"), "a picture of last year");
  }
  const run_result r = tool({"convert", "DEFAULT.PID", "-o", "OLD.PID", "--force"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/OLD.PID"), picture);
  // The replaced file keeps who may read it.
  EXPECT_EQ(fs::status(dir + "/OLD.PID").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A new file is made without asking.
  EXPECT_EQ(tool({"convert", "DEFAULT.PID", "-o", "NEW.PID"}).code, 0);
  EXPECT_EQ(read_file(dir + "/NEW.PID"), picture);
  EXPECT_EQ(others({"DEFAULT.PID", "OLD.PID", "NEW.PID"}), std::vector<std::string>{});
}

// A full disk: the write fails, the old file stays, and no empty or
// partial file is left. The disk is a small file system of its own, in a
// mount namespace that ends with the run; a file size limit stands in for
// it where none can be made.
TEST_F(korvitus_pid_files, AFullDiskLeavesTheOldFileAndNoOther) {
  // The picture's PNG is some 13 KB, its file some 9 KB: past the size
  // limit, and past the one free page of the small disk.
  run_result r = tool({"render", "DEFAULT.PID", "-o", "new.png"}, 10000);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write new.png: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(others({"DEFAULT.PID"}), std::vector<std::string>{});

  const std::string disk = dir + "/disk";
  fs::create_directory(disk);
  r = shell("unshare -m sh -c 'mount -t tmpfs -o size=12k tmpfs disk' 2>&1");
  if (r.code != 0) GTEST_SKIP() << "no file system of our own can be made here: " << r.out;
  const std::vector<std::string> commands = {"render DEFAULT.PID -o disk/new.png", "render DEFAULT.PID -o disk/old.png",
                                             "convert DEFAULT.PID -o disk/COPY.PID",
                                             "convert DEFAULT.PID -o disk/OLD.PID --force"};
  std::string script =
      "mount -t tmpfs -o size=12k tmpfs disk || exit 9\n"
      "echo the old picture > disk/old.png\necho the old file > disk/OLD.PID\n";
  for (const std::string& c : commands) script += "'" + tool_path() + "' " + c + "\necho \"exit $?\" >&2\n";
  script += "ls -A disk\ncat disk/old.png disk/OLD.PID\n";
  write_file(dir + "/full.sh", script);
  r = shell("unshare -m sh full.sh");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* out : {"disk/new.png", "disk/old.png", "disk/COPY.PID", "disk/OLD.PID"})
    EXPECT_NE(r.err.find(std::string("cannot write ") + out + ": No space left on device\nexit 1\n"), std::string::npos)
        << out << "\n"
        << r.err;
  EXPECT_EQ(r.out, "OLD.PID\nold.png\nthe old picture\nthe old file\n");
}

// "-o -": the one output to standard output, and a failed write there said
// as one, also when the reader went away.
TEST_F(korvitus_pid_files, StandardOutput) {
  const std::string picture = read_file(dir + "/DEFAULT.PID");
  run_result r = tool({"convert", "DEFAULT.PID", "-o", "-"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, picture);
  r = tool({"render", "DEFAULT.PID", "-o", "-"});
  EXPECT_EQ(r.code, 0) << r.err;
  write_file(dir + "/out.png", r.out);
  screen_image from_stdout, shown;
  ASSERT_TRUE(load_png(dir + "/out.png", from_stdout));
  ASSERT_TRUE(load_png(made + "/whole.png", shown));
  EXPECT_EQ(from_stdout.pixels, shown.pixels);
  EXPECT_EQ(others({"DEFAULT.PID", "out.png"}), std::vector<std::string>{});

  r = shell("'" + tool_path() + "' render DEFAULT.PID -o - > /dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write standard output: No space left on device"), std::string::npos) << r.err;
  r = shell("'" + tool_path() + "' convert DEFAULT.PID -o - | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}");
  EXPECT_NE(r.code, 128 + SIGPIPE);
  EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code;  // a pipe may take all before it closes
}

// What is read: a regular file, no larger than a picture data file can
// be, or a PNG can be that holds one.
TEST_F(korvitus_pid_files, ReadsOnlyWhatAPictureDataFileCanBe) {
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  // Sparse: large without taking the disk.
  for (const auto& [name, size] : {std::pair<std::string, long long>{"huge.pid", 300LL << 20},
                                   {"large.pid", (16LL << 20) + 1},
                                   {"huge.png", 100LL << 20}}) {
    write_file(dir + "/" + name, name.ends_with(".png") ? std::string("\x89PNG\r\n\x1a\n", 8) : "KORVITUS");
    fs::resize_file(dir + "/" + name, static_cast<uintmax_t>(size));
  }
  struct row {
    std::string file, says;
  } rows[] = {
      {"/dev/zero", "cannot read: not a regular file"},
      {"fifo", "cannot read: not a regular file"},
      {"huge.pid", "larger than any picture data file (16777216 bytes)"},
      {"large.pid", "larger than any picture data file (16777216 bytes)"},
      {"huge.png", "larger than any picture data file in a PNG (67108864 bytes)"},
  };
  for (const char* command : {"check", "info", "render", "convert", "extract"})
    for (const row& r : rows) {
      std::vector<std::string> args = {command, r.file};
      if (std::string(command) == "render" || std::string(command) == "convert" || std::string(command) == "extract")
        args.insert(args.end(), {"-o", "out"});
      const auto start = std::chrono::steady_clock::now();
      const run_result run = tool(args);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_EQ(run.code, 1) << command << " " << r.file;
      EXPECT_EQ(run.err, "korvitus-pid: " + r.file + ": " + r.says + "\n") << command;
      EXPECT_LT(seconds, 20.0) << command << " " << r.file;  // no reading to the end of /dev/zero
    }
  EXPECT_FALSE(file_exists(dir + "/out"));
  // The largest file that may be read still is.
  std::string at_limit = read_file(dir + "/DEFAULT.PID");
  at_limit.resize(16 << 20, '\0');
  write_file(dir + "/limit.pid", at_limit);
  const run_result r = tool({"check", "limit.pid"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("limit.pid: ok"), std::string::npos);
}

// The program makes names such as -NV.PID: they are files wherever no
// option has that name, and always after "--".
TEST_F(korvitus_pid_files, NamesThatBeginWithADashAreFiles) {
  fs::copy_file(dir + "/DEFAULT.PID", dir + "/-NV.PID");
  const std::string picture = read_file(dir + "/DEFAULT.PID");
  run_result r = tool({"check", "-NV.PID", "DEFAULT.PID", "--", "-NV.PID"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "-NV.PID: ok\nDEFAULT.PID: ok\n-NV.PID: ok\n");
  r = tool({"info", "--json", "-NV.PID"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("{\"file\":\"-NV.PID\",\"status\":\"complete\"", 0), 0u) << r.out;
  r = tool({"convert", "-NV.PID", "-o", "-X.PID"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/-X.PID"), picture);
  r = tool({"render", "-o", "-N.png", "--", "-NV.PID"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(file_exists(dir + "/-N.png"));
  r = tool({"extract", "--output=-E.PID", "-N.png"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/-E.PID"), picture);
  // "-" alone is a file too (standard output only after -o).
  fs::copy_file(dir + "/DEFAULT.PID", dir + "/-");
  r = tool({"check", "-"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "-: ok\n");
  // A name that is no option and no file is a usage error that names it.
  for (const char* name : {"-Q.PID", "--nope"}) {
    r = tool({"check", name});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(std::string("unknown option '") + name + "'"), std::string::npos) << r.err;
  }
  // After "--" it is a file that is not there.
  r = tool({"check", "--", "-Q.PID"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "korvitus-pid: -Q.PID: cannot read: No such file or directory\n");
}

TEST_F(korvitus_pid_files, AnUnknownSubcommandIsNamed) {
  for (const char* sub : {"bogus", "chek", "DEFAULT.PID"}) {
    const run_result r = tool({sub, "DEFAULT.PID"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, std::string("korvitus-pid: unknown subcommand '") + sub +
                         "' (info, check, render, convert, extract, record, xray); --help tells more\n");
  }
}

}  // namespace
