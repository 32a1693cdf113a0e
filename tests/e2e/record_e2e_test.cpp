// Recordings of whole runs (KORVITUS_RECORD), read back with giflib: one key
// script gives one file byte for byte; the screens a script takes are the
// recording's pictures at those moments and its last frame is the final
// screen; a long wait at a menu adds no frame; every way of ending leaves a
// whole file; the pace, frame rate and size settings, and the failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "gif_reader.h"
#include "testkit.h"

namespace {

namespace fs = std::filesystem;

// The listing of the name dialog shows the disk's free space, which
// changes from run to run: without a command interpreter the dialog says
// so instead, the same every time.
const std::map<std::string, std::string> no_listing = {{"COMSPEC", "C:\\NONE.COM"}};

struct record_e2e : ::testing::Test {
  std::string dir;
  void SetUp() override { dir = make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir); }

  // A run in a fresh directory under dir, recorded into its rec.gif.
  run_result run(const std::string& name, const std::string& machine, const std::string& script,
                 std::map<std::string, std::string> env = {}) const {
    const std::string d = dir + "/" + name;
    fs::create_directory(d);
    install_default_cfg(d, machine);
    env["KORVITUS_MACHINE"] = machine;
    if (!env.contains("KORVITUS_RECORD")) env["KORVITUS_RECORD"] = d + "/rec.gif";
    for (const auto& [k, v] : no_listing)
      if (!env.contains(k)) env[k] = v;
    return run_korvitus(d, script, env);
  }
  std::string at(const std::string& name, const std::string& file) const { return dir + "/" + name + "/" + file; }
};

screen_image png(const std::string& path) {
  screen_image img;
  EXPECT_TRUE(load_png(path, img)) << path;
  return img;
}

TEST_F(record_e2e, OneScriptGivesOneFileOnEachMachine) {
  for (const std::string machine : {"pc", "z100"}) {
    SCOPED_TRACE(machine);
    const std::string script = "xCset\\rE{screen a.png}EE";
    ASSERT_EQ(run(machine + "1", machine, script).code, 0);
    ASSERT_EQ(run(machine + "2", machine, script).code, 0);
    const std::string first = read_file(at(machine + "1", "rec.gif"));
    EXPECT_GT(first.size(), 10000u);
    EXPECT_EQ(first, read_file(at(machine + "2", "rec.gif")));
    const gif_movie m = read_gif(at(machine + "1", "rec.gif"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.loops);
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.height, 480);
  }
}

// Each {screen} of the script, in its order, is a picture the recording
// shows; the last frame is the screen the program left.
TEST_F(record_e2e, TheScriptsScreensAndTheFinalScreenAreInTheRecording) {
  struct kind {
    std::string machine, scale;
  };
  for (const kind& k : {kind{"pc", ""}, kind{"pc", "1"}, kind{"z100", "1"}, kind{"z100", "2"}}) {
    SCOPED_TRACE(k.machine + " scale " + k.scale);
    const std::string name = k.machine + k.scale;
    const std::string script =
        "{screen 0.png}x{screen 1.png}C{screen 2.png}s\\r{screen 3.png}E{screen 4.png}E{screen 5.png}EE";
    const run_result r = run(name, k.machine, script, {{"KORVITUS_RECORD_SCALE", k.scale}});
    ASSERT_EQ(r.code, 0) << r.err;
    const gif_movie m = read_gif(at(name, "rec.gif"));
    ASSERT_TRUE(m.ok) << m.error;
    const screen_image picture = png(at(name, "4.png"));
    if (k.scale.empty()) {
      EXPECT_EQ(m.width * 3, m.height * 4);
    } else {
      EXPECT_EQ(m.width, picture.width * std::stoi(k.scale));
      EXPECT_EQ(m.height, picture.height * std::stoi(k.scale));
    }
    int from = 0;
    for (int s = 0; s <= 5; ++s) {
      const int k_at =
          frame_showing(m, scaled_colours(png(at(name, std::to_string(s) + ".png")), m.width, m.height), from);
      EXPECT_GE(k_at, 0) << "screen " << s;
      if (k_at >= 0) from = k_at;
    }
    EXPECT_EQ(m.shown.back(), scaled_colours(png(r.screen_path), m.width, m.height));
  }
}

TEST_F(record_e2e, AWaitAtTheViewMenuAddsNoFrame) {
  // The key comes at the 40,000th query after the last one: far into the
  // view menu's beeping wait.
  ASSERT_EQ(run("short", "pc", "xC\\rEEE").code, 0);
  ASSERT_EQ(run("long", "pc", "xC\\rE{poll 40000}EE").code, 0);
  const gif_movie a = read_gif(at("short", "rec.gif")), b = read_gif(at("long", "rec.gif"));
  ASSERT_TRUE(a.ok && b.ok);
  ASSERT_EQ(a.shown.size(), b.shown.size());
  EXPECT_EQ(a.shown, b.shown);
  const int sum_a = std::accumulate(a.delays.begin(), a.delays.end(), 0);
  const int sum_b = std::accumulate(b.delays.begin(), b.delays.end(), 0);
  EXPECT_GT(sum_b - sum_a, 10000);  // minutes of waiting
  int differ = 0;
  for (size_t k = 0; k < a.delays.size(); ++k) differ += a.delays[k] != b.delays[k];
  EXPECT_EQ(differ, 1);  // only the finished picture stays longer
}

// The recording's clock: the default picture takes about fifteen seconds at
// the pace it has when none is set, a tenth of that at ten times the pace
// (which paces the run itself too), and its frames come at the frame rate.
TEST_F(record_e2e, PaceAndFrameRate) {
  struct kind {
    std::string name, machine, speed, fps;
    int low_cs, high_cs, frame_cs;
  };
  for (const kind& k : {kind{"pc", "pc", "", "", 1400, 1600, 10}, kind{"z100", "z100", "", "", 1400, 1600, 10},
                        kind{"fast", "pc", "600000", "", 140, 160, 10}, kind{"fps", "pc", "", "25", 1400, 1600, 4}}) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(
        run(k.name, k.machine, "xC\\rE{screen a.png}EE", {{"KORVITUS_SPEED", k.speed}, {"KORVITUS_RECORD_FPS", k.fps}})
            .code,
        0);
    const gif_movie m = read_gif(at(k.name, "rec.gif"));
    ASSERT_TRUE(m.ok);
    // From the first frame of the drawing (after the form) to the finished picture.
    const int form = frame_showing(m, scaled_colours(png(at(k.name, "a.png")), m.width, m.height));
    ASSERT_GT(form, 4);
    int drawing = 0, off_rate = 0;
    for (int f = 4; f < form; ++f) {
      drawing += m.delays[static_cast<size_t>(f)];
      off_rate += m.delays[static_cast<size_t>(f)] % k.frame_cs != 0;
    }
    EXPECT_GE(drawing, k.low_cs);
    EXPECT_LE(drawing, k.high_cs);
    EXPECT_EQ(off_rate, 0);
  }
}

TEST_F(record_e2e, EveryWayOfEndingLeavesAWholeFile) {
  struct ending {
    std::string name, machine, cfg, script;
    int code;
  };
  const ending endings[] = {
      {"end", "pc", "pc", "xC\\rEEE", 0},
      {"exhausted at a menu", "pc", "pc", "xC\\rE", 3},
      {"exhausted mid-picture", "z100", "z100", "xC\\rE{poll 2000}", 3},
      // The Z-100's configuration on the PC: a fatal stop at the start.
      {"fatal stop", "pc", "z100", "xk", 1},
      {"no configuration", "pc", "", "xk", 1},
  };
  int n = 0;
  for (const ending& e : endings) {
    SCOPED_TRACE(e.name);
    const std::string name = "e" + std::to_string(n++);
    const std::string d = dir + "/" + name;
    fs::create_directory(d);
    if (!e.cfg.empty()) install_default_cfg(d, e.cfg);
    const run_result r = run_korvitus(
        d, e.script,
        {{"KORVITUS_MACHINE", e.machine}, {"KORVITUS_RECORD", d + "/rec.gif"}, {"COMSPEC", "C:\\NONE.COM"}});
    EXPECT_EQ(r.code, e.code) << r.err;
    const gif_movie m = read_gif(d + "/rec.gif");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.shown.back(), scaled_colours(png(r.screen_path), m.width, m.height));
  }
}

// Ctrl+C, SIGTERM or SIGHUP while the picture is drawn at a watchable pace:
// the picture is kept as far as it went, the recording shows it and is
// whole, and nothing half made is left in the directory.
TEST_F(record_e2e, ASignalMidPictureLeavesAWholeFile) {
  const std::string pid_tool = build_program("korvitus-pid");
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string d = dir + "/signal" + std::to_string(sig);
    fs::create_directory(d);
    install_default_cfg(d);
    const korvitus_child child = start_korvitus(d, "xC\\rE{poll 2000000000}",
                                                {{"KORVITUS_RECORD", d + "/rec.gif"},
                                                 {"KORVITUS_RECORD_SCALE", "1"},
                                                 {"KORVITUS_SPEED", "20000"},
                                                 {"COMSPEC", "C:\\NONE.COM"}});
    // The picture's file is opened as the drawing starts; a default picture
    // takes most of a minute at this pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!file_exists(d + "/KORVITUS.$$$") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(child.pid, sig);
    const run_result r = wait_korvitus(child);
    EXPECT_EQ(r.code, 128 + sig) << r.err;
    const gif_movie m = read_gif(d + "/rec.gif");
    ASSERT_TRUE(m.ok) << m.error;
    const run_result info = run_program(pid_tool, {"info", "--json", "DEFAULT.PID"}, d);
    EXPECT_NE(info.out.find("\"status\":\"interrupted\""), std::string::npos) << info.out << info.err;
    ASSERT_EQ(run_program(pid_tool, {"render", "DEFAULT.PID", "-o", "kept.png"}, d).code, 0);
    EXPECT_GE(frame_showing(m, scaled_colours(png(d + "/kept.png"), m.width, m.height)), 2);
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string f = e.path().filename().string();
      // Neither a recording nor a picture being written.
      EXPECT_TRUE(f.find(".tmp") == std::string::npos && f.find('$') == std::string::npos) << f;
    }
  }
}

TEST_F(record_e2e, BadSettingsAreHostErrors) {
  struct setting {
    std::string name, value, says;
  };
  for (const setting& s : {setting{"KORVITUS_RECORD_FPS", "0", "KORVITUS_RECORD_FPS"},
                           setting{"KORVITUS_RECORD_FPS", "51", "KORVITUS_RECORD_FPS"},
                           setting{"KORVITUS_RECORD_FPS", "ten", "KORVITUS_RECORD_FPS"},
                           setting{"KORVITUS_RECORD_FPS", "+5", "KORVITUS_RECORD_FPS"},
                           setting{"KORVITUS_RECORD_SCALE", "5", "KORVITUS_RECORD_SCALE"},
                           setting{"KORVITUS_RECORD_SCALE", "0", "KORVITUS_RECORD_SCALE"},
                           setting{"KORVITUS_RECORD_SCALE", "16:9", "KORVITUS_RECORD_SCALE"},
                           setting{"KORVITUS_RECORD", "/nonexistent/rec.gif", "cannot write recording"}}) {
    SCOPED_TRACE(s.name + "=" + s.value);
    const run_result r = run("bad", "pc", "xEE", {{s.name, s.value}});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("korvitus: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(s.says), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(at("bad", "DEFAULT.PID")));
    for (const auto& e : fs::directory_iterator(dir + "/bad"))
      EXPECT_EQ(e.path().filename().string().find("rec.gif"), std::string::npos) << e.path();
  }
}

// The disk fills (a file size limit stands in for it): the recording says
// so once, the file it would have replaced stays as it was, nothing is
// left half made, and the program goes on to its end; the run has failed
// its purpose (exit code 2).
TEST_F(record_e2e, AFailedWriteIsSaidOnceAndTheProgramGoesOn) {
  const std::string d = dir + "/limited";
  fs::create_directory(d);
  install_default_cfg(d);
  write_file(d + "/rec.gif", "last week's recording");
  const run_result r = wait_korvitus(
      start_korvitus(d, "xC\\rEEE", {{"KORVITUS_RECORD", d + "/rec.gif"}, {"COMSPEC", "C:\\NONE.COM"}}, 40000));
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err.find("korvitus: cannot write recording " + d + "/rec.gif: "), 0u) << r.err;
  EXPECT_EQ(r.err.find("korvitus:", 1), std::string::npos) << r.err;  // once
  EXPECT_EQ(read_file(d + "/rec.gif"), "last week's recording");
  for (const auto& e : fs::directory_iterator(d))
    EXPECT_EQ(e.path().filename().string().find(".rec.gif"), std::string::npos);
  ASSERT_EQ(run("whole", "pc", "xC\\rEEE", {{"KORVITUS_RECORD", ""}}).code, 0);
  EXPECT_EQ(read_file(d + "/DEFAULT.PID"), read_file(at("whole", "DEFAULT.PID")));
}

// Where the recording goes: a file is replaced only by a whole recording;
// a device the user names is written as it is; a pipe that nobody reads is
// refused at the start instead of waited on.
TEST_F(record_e2e, WhereTheRecordingGoes) {
  const std::string d = dir + "/where";
  fs::create_directory(d);
  install_default_cfg(d);
  write_file(d + "/rec.gif", "last week's recording");
  EXPECT_EQ(run_korvitus(d, "xEE", {{"KORVITUS_RECORD", d + "/rec.gif"}}).code, 0);
  EXPECT_TRUE(read_gif(d + "/rec.gif").ok);
  const run_result to_null = run_korvitus(d, "xEE", {{"KORVITUS_RECORD", "/dev/null"}});
  EXPECT_EQ(to_null.code, 0) << to_null.err;
  EXPECT_EQ(to_null.err, "");
  ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0);
  const run_result to_pipe = run_korvitus(d, "xEE", {{"KORVITUS_RECORD", d + "/pipe"}});
  EXPECT_EQ(to_pipe.code, 2);
  EXPECT_NE(to_pipe.err.find("cannot write recording"), std::string::npos) << to_pipe.err;
}

}  // namespace
