// The terminal front end on a pseudo-terminal, as a person at a terminal
// meets it: the menus written as text, keys read raw, and the terminal put
// back as it was after End, Ctrl+C, a fatal stop and a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "gif_reader.h"
#include "testkit.h"

namespace {

#ifdef KORVITUS_HAVE_TERMINAL

// What a terminal shows after the bytes it was sent: cursor addressing,
// clearing and characters; colours and images are left out.
struct screen_model {
  int cols, rows;
  std::vector<std::vector<std::string>> cells;
  int row = 0, col = 0;
  std::string pending;  // an unfinished escape sequence or character

  screen_model(int c, int r)
      : cols(c), rows(r), cells(static_cast<size_t>(r), std::vector<std::string>(static_cast<size_t>(c), " ")) {}
  void put(const std::string& ch) {
    if (row >= 0 && row < rows && col >= 0 && col < cols)
      cells[static_cast<size_t>(row)][static_cast<size_t>(col)] = ch;
    if (col < cols - 1) ++col;
  }
  void feed(const std::string& bytes) {
    pending += bytes;
    size_t i = 0;
    while (i < pending.size()) {
      unsigned char c = static_cast<unsigned char>(pending[i]);
      if (c == 0x1B) {
        if (i + 1 >= pending.size()) break;
        char kind = pending[i + 1];
        if (kind == '[') {
          size_t j = i + 2;
          while (j < pending.size() && !(pending[j] >= 0x40 && pending[j] <= 0x7E)) ++j;
          if (j >= pending.size()) break;
          std::string params = pending.substr(i + 2, j - i - 2);
          if (pending[j] == 'H') {
            int r = 1, k = 1;
            std::sscanf(params.c_str(), "%d;%d", &r, &k);
            row = r - 1;
            col = k - 1;
          } else if (pending[j] == 'J' && params == "2") {
            for (auto& line : cells) line.assign(static_cast<size_t>(cols), " ");
          }
          i = j + 1;
        } else if (kind == '_' || kind == 'P') {  // kitty and sixel images
          size_t j = pending.find("\x1b\\", i + 2);
          if (j == std::string::npos) break;
          i = j + 2;
        } else {
          i += 2;
        }
      } else if (c == '\r') {
        col = 0;
        ++i;
      } else if (c == '\n') {
        ++row;
        ++i;
      } else if (c < 0x20) {
        ++i;
      } else {
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > pending.size()) break;
        put(pending.substr(i, n));
        i += n;
      }
    }
    pending.erase(0, i);
  }
  bool shows(const std::string& text) const {
    for (const auto& line : cells) {
      std::string s;
      for (const std::string& ch : line) s += ch;
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The terminal's size, the variables a run sets besides, and the terminal's
// answer to a device-attributes query (that of an xterm without sixels;
// "": none).
struct pty_setup {
  int cols = 160, rows = 50;
  std::vector<std::pair<std::string, std::string>> env;
  std::string attributes = "\x1b[?62;22c";
};

// build/korvitus on the slave side of a fresh pseudo-terminal.
struct pty_run {
  int master = -1, slave = -1;
  pid_t pid = -1;
  std::string out;
  screen_model screen;
  termios before{};
  std::string attributes;
  size_t asked = 0;  // where in `out` the last attributes query was answered

  explicit pty_run(const std::string& dir, const pty_setup& setup = {})
      : screen(setup.cols, setup.rows), attributes(setup.attributes) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize ws{};
    ws.ws_col = static_cast<uint16_t>(setup.cols);
    ws.ws_row = static_cast<uint16_t>(setup.rows);
    ioctl(slave, TIOCSWINSZ, &ws);
    tcgetattr(slave, &before);
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master);
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("KORVITUS_FRONTEND", "terminal", 1);
      setenv("TERM", "xterm-256color", 1);
      for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "KORVITUS_SPEED", "KORVITUS_MACHINE", "KORVITUS_TERMINAL",
                            "TMUX", "KITTY_WINDOW_ID", "COLORTERM"})
        unsetenv(v);
      for (const auto& [name, value] : setup.env) setenv(name.c_str(), value.c_str(), 1);
      execl(KORVITUS_BIN, KORVITUS_BIN, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~pty_run() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(master);
    close(slave);
  }
  // Reads until `text` has been written after `from` (true) or the time is up.
  bool read_until(const std::string& text, double seconds = 10, size_t from = 0) {
    const auto t0 = std::chrono::steady_clock::now();
    while (out.find(text, from) == std::string::npos) {
      double left = seconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (left <= 0) return false;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return out.find(text, from) != std::string::npos;
      out.append(buf, static_cast<size_t>(n));
      screen.feed(std::string(buf, static_cast<size_t>(n)));
      const size_t query = out.find("\x1b[c", asked);
      if (query != std::string::npos && !attributes.empty()) {
        asked = query + 3;
        type(attributes);
      }
    }
    return true;
  }
  // Reads until the terminal shows `text` (true) or the time is up.
  bool wait_shown(const std::string& text, double seconds = 10) {
    const auto t0 = std::chrono::steady_clock::now();
    while (!screen.shows(text)) {
      if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > seconds) return false;
      read_until("\x01\x02\x03", 0.02);
    }
    return true;
  }
  void type(const std::string& keys) const {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The exit code (128 + signal for a signal), reading what is left.
  int finish() {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      read_until("\x01\x02\x03", 0.01);  // drain
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        read_until("\x01\x02\x03", 0.05);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  // The terminal's modes as they were before the program started.
  void expect_restored() {
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
    // Back from the alternate screen, with the cursor shown.
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l"));
  }
};

// A fresh directory (with the default configuration unless told
// otherwise) and the program started in it, at its title screen.
std::unique_ptr<pty_run> at_title(std::string& dir, bool with_cfg = true, const pty_setup& setup = {}) {
  dir = make_temp_dir();
  if (with_cfg) install_default_cfg(dir);
  auto t = std::make_unique<pty_run>(dir, setup);
  EXPECT_TRUE(t->wait_shown("TYPE ANY KEY TO CONTINUE:")) << t->out.substr(0, 2000);
  return t;
}

// From the title to the parameter form of a new picture named DEFAULT.
void to_the_form(pty_run& t) {
  t.type("x");
  ASSERT_TRUE(t.wait_shown("Select Option:"));
  t.type("C");
  ASSERT_TRUE(t.wait_shown("New name (no extension) :"));
  t.type("\r");
  ASSERT_TRUE(t.wait_shown("E-End"));
}

TEST(TerminalFrontEnd, MenusReadAsTextAndEndRestoresTheTerminal) {
  std::string dir;
  auto t = at_title(dir);
  EXPECT_NE(t->out.find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(t->screen.shows("KORVITUS: a program for exploring and displaying the Mandelbrot set."));
  t->type("x");
  // The main menu, drawn in the graphics mode, shows as characters.
  ASSERT_TRUE(t->wait_shown("Select Option:"));
  for (const char* line :
       {"KORVITUS Main Menu.", "C : Create image", "L : Load/resume old image", "P : edit Parameters", "E : End"})
    EXPECT_TRUE(t->screen.shows(line)) << line;
  // A cursor key arrives whole: its scan code is no menu item, so the
  // menu beeps (and drops what was typed ahead); then End.
  const size_t before = t->out.size();
  t->type("\x1b[A");
  ASSERT_TRUE(t->read_until("\a", 10, before));
  t->read_until("\x01\x02\x03", 0.5);  // the beep and the flush of what was typed meanwhile
  t->type("E");
  EXPECT_EQ(t->finish(), 0);
  t->expect_restored();
}

TEST(TerminalFrontEnd, AnImageIsDrawnInColouredBlocks) {
  std::string dir;
  auto t = at_title(dir);
  to_the_form(*t);
  EXPECT_TRUE(t->screen.shows("CONFIGURATION PARAMETERS"));
  const size_t before_image = t->out.size();
  t->type("E");
  // The view menu rings the bell when the picture is done.
  ASSERT_TRUE(t->read_until("\a", 20, before_image));
  const std::string image = t->out.substr(before_image);
  // The palette of the mode: cyan, magenta and white cells in 24-bit colour.
  for (const char* rgb : {"85;255;255m", "255;85;255m", "255;255;255m"})
    EXPECT_NE(image.find(rgb), std::string::npos) << rgb;
  t->type("E");
  ASSERT_TRUE(t->wait_shown("Select Option:"));
  t->type("E");
  EXPECT_EQ(t->finish(), 0);
  EXPECT_TRUE(file_exists(dir + "/DEFAULT.PID"));
  t->expect_restored();
}

TEST(TerminalFrontEnd, EveryWayOutRestoresTheTerminal) {
  struct way_out {
    const char* name;
    bool with_cfg;
    void (*act)(pty_run&);
    int code;
  };
  const way_out cases[] = {
      {"Ctrl+C", true, [](pty_run& t) { t.type("\x03"); }, 128 + SIGINT},
      {"SIGTERM", true, [](pty_run& t) { kill(t.pid, SIGTERM); }, 128 + SIGTERM},
      {"a crash", true, [](pty_run& t) { kill(t.pid, SIGSEGV); }, 128 + SIGSEGV},
      {"no KORVITUS.CFG: the alert, then exit code 1", false,
       [](pty_run& t) {
         t.type("x");
         ASSERT_TRUE(t.wait_shown("error openning file"));
         t.type("x");
       },
       1},
  };
  for (const way_out& w : cases) {
    SCOPED_TRACE(w.name);
    std::string dir;
    auto t = at_title(dir, w.with_cfg);
    w.act(*t);
    EXPECT_EQ(t->finish(), w.code);
    t->expect_restored();
  }
}

// Sixel images where the terminal says it has them (attribute 4 of its
// device attributes), which the environment (TERM=xterm-256color) does not
// tell; block symbols where it has none or does not answer; and the mode
// that KORVITUS_TERMINAL names, whatever the terminal says.
TEST(TerminalFrontEnd, SixelsWhereTheTerminalSaysItHasThem) {
  struct mode_case {
    const char* what;
    const char* forced;      // KORVITUS_TERMINAL ("": not set)
    const char* attributes;  // the terminal's answer ("": none)
    bool sixels;
  };
  const mode_case cases[] = {
      {"an xterm with sixels", "", "\x1b[?63;1;2;4;6;9;15;16;22c", true},
      {"an xterm without", "", "\x1b[?62;22c", false},
      {"no answer", "", "", false},
      {"blocks asked for", "blocks", "\x1b[?63;1;2;4;6;9;15;16;22c", false},
      {"sixels asked for", "sixel", "", true},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.what);
    pty_setup setup;
    setup.attributes = c.attributes;
    if (*c.forced) setup.env = {{"KORVITUS_TERMINAL", c.forced}};
    const std::string dir = make_temp_dir();
    install_default_cfg(dir);
    auto t = std::make_unique<pty_run>(dir, setup);
    // The title screen, as an image or as text.
    ASSERT_TRUE(c.sixels ? t->read_until("\x1bP") : t->wait_shown("TYPE ANY KEY TO CONTINUE:"))
        << t->out.substr(0, 300);
    t->read_until("\x01\x02\x03", 0.2);
    EXPECT_EQ(t->out.find("\x1bP") != std::string::npos, c.sixels);
    // Asked only where neither the variable nor the environment tells.
    EXPECT_EQ(t->out.find("\x1b[c") != std::string::npos, !*c.forced);
    t->type("xE");
    EXPECT_EQ(t->finish(), 0);
    t->expect_restored();
  }
  // A mode the front end does not have is a host error, before the terminal is touched.
  std::string dir = make_temp_dir();
  install_default_cfg(dir);
  pty_setup bad;
  bad.env = {{"KORVITUS_TERMINAL", "vt52"}};
  pty_run t(dir, bad);
  EXPECT_EQ(t.finish(), 2);
  EXPECT_NE(t.out.find("korvitus: KORVITUS_TERMINAL must be sixel, kitty or blocks, not 'vt52'"), std::string::npos)
      << t.out;
  EXPECT_EQ(t.out.find("\x1b[?1049h"), std::string::npos);
}

// The parameter form at 80 x 25 and at 200 x 60: each emulated text cell
// of the 40-column screen is the same whole number of terminal cells, so
// every run of its text (words with single blanks between them) begins at
// its emulated column times that number, and the text rows stand the same
// number of rows apart, as the headless front end's screen has them.
TEST(TerminalFrontEnd, TheFormsColumnsLineUpAtEverySize) {
  const std::string headless = make_temp_dir();
  install_default_cfg(headless);
  run_korvitus(headless, "xC\\r{screen " + headless + "/form.png}");
  screen_image form;
  ASSERT_TRUE(load_png(headless + "/form.png", form));
  struct size_case {
    int cols, rows;
    int left, top, span_x, span_y, row_offset;  // the picture's place, and where a text row's glyphs show
  };
  const size_case sizes[] = {{80, 25, 0, 0, 2, 1, 0}, {200, 60, 40, 5, 3, 2, 1}};
  for (const size_case& z : sizes) {
    SCOPED_TRACE(std::to_string(z.cols) + " x " + std::to_string(z.rows));
    std::string dir;
    auto t = at_title(dir, true, {z.cols, z.rows, {}});
    to_the_form(*t);
    t->read_until("\x01\x02\x03", 0.3);
    int runs = 0;
    for (int row = 0; row < 25; ++row) {
      const std::string line = screen_text_line(form, row);
      std::string shown;
      for (const std::string& ch : t->screen.cells[static_cast<size_t>(z.top + row * z.span_y + z.row_offset)])
        shown += ch;
      for (size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
        const size_t end = line.find("  ", at);
        const std::string run = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_EQ(shown.substr(static_cast<size_t>(z.left) + at * z.span_x, run.size()), run)
            << "row " << row << ": " << line;
        ++runs;
        at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
      }
    }
    EXPECT_GT(runs, 40);
    t->type("E");
    kill(t->pid, SIGTERM);
    t->finish();
  }
}

// Ctrl+C and the signals that end a session, given while a picture is
// computed at the slowest pace, first stop the picture as a key does: it is
// kept, interrupted, and goes on to the very picture that a run nobody
// stopped makes. The terminal is put back as after End.
TEST(TerminalFrontEnd, EndingMidImageKeepsThePictureToResume) {
  struct ending {
    const char* name;
    void (*act)(pty_run&);
    int code;
  };
  const ending cases[] = {
      {"Ctrl+C", [](pty_run& t) { t.type("\x03"); }, 128 + SIGINT},
      {"SIGTERM", [](pty_run& t) { kill(t.pid, SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](pty_run& t) { kill(t.pid, SIGHUP); }, 128 + SIGHUP},
  };
  for (const ending& e : cases) {
    SCOPED_TRACE(e.name);
    std::string dir;
    auto t = at_title(dir, true, {160, 50, {{"KORVITUS_SPEED", "100"}}});
    write_file(dir + "/DEFAULT.PID", "the picture made yesterday");
    to_the_form(*t);
    t->type("E");
    // The picture is under way once the form has gone.
    for (int i = 0; i < 500 && t->screen.shows("E-End"); ++i) t->read_until("\x01\x02\x03", 0.01);
    t->read_until("\x01\x02\x03", 0.3);
    e.act(*t);
    EXPECT_EQ(t->finish(), e.code);
    t->expect_restored();
    EXPECT_FALSE(file_exists(dir + "/KORVITUS.$$$"));
    EXPECT_NE(picture_info(dir + "/DEFAULT.PID").find("image: interrupted in pass"), std::string::npos);
    EXPECT_EQ(resumed_default_picture(dir), whole_default_picture());
  }
}

// KORVITUS_RECORD in the terminal, ended by Ctrl+C: a whole recording.
TEST(TerminalFrontEnd, CtrlCLeavesAWholeRecording) {
  std::string dir;
  auto t = at_title(dir, true, {160, 50, {{"KORVITUS_RECORD", "rec.gif"}}});  // in the program's directory
  to_the_form(*t);
  const size_t before_image = t->out.size();
  t->type("E");
  ASSERT_TRUE(t->read_until("\a", 20, before_image));
  t->type("\x03");
  EXPECT_EQ(t->finish(), 128 + SIGINT);
  const gif_movie m = read_gif(dir + "/rec.gif");
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_GT(m.shown.size(), 20u);
  t.reset();
  std::filesystem::remove_all(dir);
}

#else
TEST(TerminalFrontEnd, NotBuilt) { GTEST_SKIP() << "the terminal front end is not part of this build"; }
#endif

}  // namespace
