// The window front end on SDL's offscreen video driver: a whole session
// driven by SDL events as a keyboard makes them, the screenshot key, the
// speed keys, and closing the window in the middle of a computation.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "testkit.h"
#ifdef KORVITUS_HAVE_WINDOW
#include <SDL.h>
#include "display/display.h"
#include "frontend/pacing.h"
#include "frontend/png_file.h"
#include "frontend/record.h"
#include "frontend/window.h"
#include "gif_reader.h"
#include "machine/machine.h"
#include "shell/program.h"
#include "view/frame.h"
#include "view/menu_bar.h"
#endif

namespace {

#ifdef KORVITUS_HAVE_WINDOW

// One thing the person at the window does when the program waits.
struct action {
  enum { TEXT, KEY } kind;
  int sym;
  char text;
  int mod = 0;
};
action text(char c) { return {action::TEXT, 0, c}; }
action key(int sym) { return {action::KEY, sym, 0}; }
action alt_key(int sym) { return {action::KEY, sym, 0, KMOD_LALT}; }

std::vector<action> script;
std::atomic<size_t> next_action;  // read by the test's own thread that closes the window

void push_key(int sym, int mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = static_cast<Uint16>(KMOD_NUM | mod);
  SDL_PushEvent(&e);
}

// As SDL reports a character key: the key first, then its text.
void push_text(char c) {
  push_key(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = c;
  SDL_PushEvent(&e);
}

void next_step() {
  if (next_action >= script.size()) return;
  const action& a = script[next_action++];
  if (a.kind == action::TEXT)
    push_text(a.text);
  else
    push_key(a.sym, a.mod);
}

int program() {
  int code = 0;
  try {
    korvitus_main();
  } catch (const machine_halt& h) {
    code = h.code;
  }
  std::free(bar_buf);  // allocated once by each run of the program
  std::free(frame_buf);
  bar_buf = frame_buf = nullptr;
  return code;
}

struct WindowSmoke : ::testing::Test {
  std::string dir;
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);  // no OpenGL driver loaded into the test
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    dir = make_temp_dir();
    install_default_cfg(dir);
    std::filesystem::current_path(dir);
    script.clear();
    next_action = 0;
    window_idle_hook = next_step;
  }
  int run(long speed = 0) const {
    pace_set(speed);
    std::string why;
    if (!window_begin(why)) {
      ADD_FAILURE() << "no window: " << why;
      return -1;
    }
    machine_power_on(MACHINE_PC, nullptr);
    scr_unbind();
    record_attach();
    if (!record_into.empty()) {
      std::string why;
      EXPECT_TRUE(record_start(record_into, gif_settings{}, why)) << why;
    }
    return window_run(program);
  }
  std::string record_into;  // a recording of the whole run, when set
};

// The titles the window showed while the program waited.
std::vector<std::string> titles;
bool names_recording(const std::string& title) {
  const std::string end = " - recording korvitus-001.gif";
  return title.size() > end.size() && title.compare(title.size() - end.size(), end.size(), end) == 0;
}
bool unfinished_seen;
void next_step_noting_title() {
  titles.push_back(window_title());
  if (names_recording(titles.back()) && file_exists("korvitus-001.gif")) unfinished_seen = true;
  next_step();
}

TEST_F(WindowSmoke, ASessionTypedIntoTheWindow) {
  write_file(dir + "/korvitus-001.png", "someone else's");
  // Two steps slower, full screen and back, then a picture, its screenshot, End, End.
  script = {key(SDLK_F9),     key(SDLK_F9), key(SDLK_F11), key(SDLK_F11), text('x'), text('C'),
            key(SDLK_RETURN), text('E'),    key(SDLK_F12), text('E'),     text('E')};
  const long frames_before = window_frames;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(next_action.load(), script.size());
  EXPECT_TRUE(file_exists(dir + "/DEFAULT.PID"));
  EXPECT_GT(window_frames, frames_before);
  EXPECT_EQ(pace_speed, 50000000);  // two steps down from max

  // The screenshot took the next free name, at 4:3, and shows the picture
  // that the same keys leave on the screen of the headless front end.
  EXPECT_EQ(read_file(dir + "/korvitus-001.png"), "someone else's");
  screen_image shot, screen;
  ASSERT_TRUE(load_png(dir + "/korvitus-002.png", shot));
  EXPECT_EQ(shot.width, shot_width);
  EXPECT_EQ(shot.height, shot_height);
  EXPECT_EQ(shot.width * 3, shot.height * 4);
  const std::string other = make_temp_dir();
  install_default_cfg(other);
  ASSERT_EQ(run_korvitus(other, "xC\\rE{screen " + other + "/s.png}EE").code, 0);
  ASSERT_TRUE(load_png(other + "/s.png", screen));
  ASSERT_EQ(screen.width, 320);
  EXPECT_EQ(shot.palette, screen.palette);
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      wrong += shot.pixels[static_cast<size_t>(y) * shot.width + x] !=
               screen.pixels[static_cast<size_t>(y * screen.height / shot.height) * screen.width +
                             x * screen.width / shot.width];
  EXPECT_EQ(wrong, 0);
}

// Closing the window while a picture is computed first stops the picture
// as a key does: it is kept, interrupted, and goes on to the very picture
// a run that nobody stopped makes. SIGTERM does the same.
TEST_F(WindowSmoke, EndingMidImageKeepsThePictureToResume) {
  struct ending {
    const char* name;
    void (*act)();
    int code;
  };
  const ending cases[] = {
      {"the window closed",
       [] {
         SDL_Event e{};
         e.type = SDL_WINDOWEVENT;
         e.window.event = SDL_WINDOWEVENT_CLOSE;
         SDL_PushEvent(&e);
       },
       0},
      {"the desktop's quit",
       [] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       },
       0},
      {"SIGTERM", [] { kill(getpid(), SIGTERM); }, 128 + SIGTERM},
  };
  for (const ending& c : cases) {
    SCOPED_TRACE(c.name);
    dir = make_temp_dir();
    install_default_cfg(dir);
    std::filesystem::current_path(dir);
    write_file(dir + "/DEFAULT.PID", "the picture made yesterday");
    script = {text('x'), text('C'), key(SDLK_RETURN), text('E')};
    next_action = 0;
    // At 20000 iterations a second the default picture takes most of a minute.
    std::thread closer([&c] {
      while (next_action < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c.act();
    });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(run(20000), c.code);
    closer.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 20.0);  // not the whole image
    EXPECT_FALSE(file_exists(dir + "/KORVITUS.$$$"));
    EXPECT_NE(picture_info(dir + "/DEFAULT.PID").find("image: interrupted in pass"), std::string::npos);
    EXPECT_EQ(resumed_default_picture(dir), whole_default_picture());
  }
}

// With nothing in the making the window ends at once: closed while the
// parameter form of a new picture is shown, it starts no picture.
TEST_F(WindowSmoke, ClosingAtTheFormStartsNoPicture) {
  write_file(dir + "/DEFAULT.PID", "the picture made yesterday");
  script = {text('x'), text('C'), key(SDLK_RETURN)};
  std::thread closer([] {
    while (next_action < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(run(), 0);
  closer.join();
  EXPECT_EQ(machine_stats.iterations, 0u);
  EXPECT_EQ(read_file(dir + "/DEFAULT.PID"), "the picture made yesterday");
  EXPECT_FALSE(file_exists(dir + "/KORVITUS.$$$"));
}

// F12 over a picture: the PNG carries the picture data file and says what
// it shows; F12 at the main menu says that no picture is shown.
TEST_F(WindowSmoke, TheScreenshotCarriesThePicture) {
  script = {text('x'), text('C'), key(SDLK_RETURN), text('E'), key(SDLK_F12), text('E'), key(SDLK_F12), text('E')};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(next_action.load(), script.size());
  struct row {
    std::string png, state;
    bool has_file;
  } rows[] = {{"korvitus-001.png", "complete", true}, {"korvitus-002.png", "none", false}};
  for (const row& r : rows) {
    png_contents c;
    std::string why;
    ASSERT_TRUE(png_decode(read_file(dir + "/" + r.png), c, why, false, false)) << r.png << ": " << why;
    EXPECT_EQ(c.width, shot_width);
    // 1280 x 960 is the display's 4:3 already: square pixels.
    EXPECT_EQ(c.extras.aspect_x, 1u);
    EXPECT_EQ(c.extras.aspect_y, 1u);
    EXPECT_EQ(c.extras.has_file, r.has_file) << r.png;
    if (r.has_file) {
      EXPECT_TRUE(c.extras.file == read_file(dir + "/DEFAULT.PID"));
    }
    std::map<std::string, std::string> text;
    for (const png_text_entry& t : c.extras.text) text[t.keyword] = t.text;
    EXPECT_EQ(text["KORVITUS state"], r.state) << r.png;
    EXPECT_EQ(text["Software"], "KORVITUS 2.1");
    EXPECT_EQ(text["KORVITUS machine"], "pc");
    EXPECT_EQ(text.count("KORVITUS x range"), r.has_file ? 1u : 0u) << r.png;
  }
}

// F8 at the main menu and again at the view menu: the picture's drawing
// in the next free korvitus-NNN.gif, named in the title bar meanwhile.
TEST_F(WindowSmoke, F8RecordsIntoTheNextFreeGif) {
  write_file(dir + "/korvitus-001.gif", "someone else's");
  script = {text('x'), key(SDLK_F8), text('C'), key(SDLK_RETURN), text('E'), key(SDLK_F8), text('E'), text('E')};
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(read_file(dir + "/korvitus-001.gif"), "someone else's");
  const gif_movie m = read_gif(dir + "/korvitus-002.gif");
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_GT(m.shown.size(), 20u);
  EXPECT_FALSE(record_busy());
  // It ends on the finished picture that the same keys leave on the screen
  // of the headless front end.
  const std::string other = make_temp_dir();
  install_default_cfg(other);
  ASSERT_EQ(run_korvitus(other, "xC\\rE{screen " + other + "/s.png}EE").code, 0);
  screen_image screen;
  ASSERT_TRUE(load_png(other + "/s.png", screen));
  EXPECT_EQ(m.shown.back(), scaled_colours(screen, m.width, m.height));
  std::filesystem::remove_all(other);
}

TEST_F(WindowSmoke, TheTitleBarNamesTheRecording) {
  window_idle_hook = next_step_noting_title;
  titles.clear();
  unfinished_seen = false;
  // Z is no item of the main menu: a beep, and the menu waits again.
  script = {text('x'), key(SDLK_F8), text('Z'), key(SDLK_F8), text('E')};
  EXPECT_EQ(run(), 0);
  bool named = false, saved = false;
  for (const std::string& t : titles) {
    named = named || names_recording(t);
    saved = saved || t == "KORVITUS - saved korvitus-001.gif";
  }
  EXPECT_TRUE(named);
  EXPECT_TRUE(saved);
  // While it recorded the name was free: it is taken only by a whole file.
  EXPECT_FALSE(unfinished_seen);
  EXPECT_TRUE(read_gif(dir + "/korvitus-001.gif").ok);
}

TEST_F(WindowSmoke, ClosingTheWindowLeavesTheRecordingWhole) {
  record_into = dir + "/rec.gif";
  script = {text('x'), text('C'), key(SDLK_RETURN), text('E')};
  std::thread closer([] {
    while (next_action < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the picture
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(run(20000), 0);
  closer.join();
  record_into.clear();
  const gif_movie m = read_gif(dir + "/rec.gif");
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_GT(m.shown.size(), 4u);
  EXPECT_FALSE(record_busy());
}

// The title bar says what the program does, and names the window's keys
// before the first key.
TEST(WindowTitle, SaysWhatTheProgramDoes) {
  struct title_case {
    window_state st;
    const char* title;
  };
  const title_case cases[] = {
      {{false, false, false, 0, ""},
       "KORVITUS - F8 record, F9/F10 pace, F11 or Alt+Enter full screen, F12 screenshot, Pause freeze"},
      {{true, false, false, 10000, ""}, "KORVITUS - waiting for a key"},
      {{true, false, true, 10000, ""}, "KORVITUS - computing at 10,000 iterations/s"},
      {{true, false, true, 100000000, ""}, "KORVITUS - computing at 100,000,000 iterations/s"},
      {{true, false, true, 0, ""}, "KORVITUS - computing at full speed"},
      {{true, true, true, 100, ""}, "KORVITUS - paused (Pause or any key goes on)"},
      {{true, false, true, 200, "korvitus-003.gif"},
       "KORVITUS - computing at 200 iterations/s - recording korvitus-003.gif"},
  };
  for (const title_case& c : cases) EXPECT_EQ(window_status_title(c.st), c.title);
}

// Alt+Enter is full screen, as in other emulators, and no key of the
// machine: the main menu gets no Enter to refuse with a beep.
TEST_F(WindowSmoke, AltEnterIsFullScreen) {
  static std::vector<bool> full;
  full.clear();
  window_idle_hook = [] {
    full.push_back(window_full_screen());
    next_step();
  };
  script = {text('x'), alt_key(SDLK_RETURN), alt_key(SDLK_RETURN), text('E')};
  EXPECT_EQ(run(), 0);
  ASSERT_GE(full.size(), 4u);
  EXPECT_EQ(full[1], false);
  EXPECT_EQ(full[2], true);
  EXPECT_EQ(full[3], false);
  EXPECT_EQ(machine_stats.bells, 0u);
}

// Pause holds the machine and its picture still; any key lets it go on and
// is not passed on (it would stop the picture); closing the window while
// paused still keeps the picture.
TEST_F(WindowSmoke, PauseHoldsThePictureAndAKeyGoesOn) {
  script = {text('x'), text('C'), key(SDLK_RETURN), text('E')};
  uint64_t before = 0, held = 0, after = 0, going_on = 0, bells = 1;
  std::thread person([&] {
    while (next_action < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the picture
    push_key(SDLK_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    before = machine_stats.iterations;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held = machine_stats.iterations;
    push_text('q');
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    after = machine_stats.iterations;
    push_key(SDLK_PAUSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    going_on = machine_stats.iterations;
    bells = machine_stats.bells;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  });
  EXPECT_EQ(run(20000), 0);
  person.join();
  EXPECT_GT(before, 0u);
  EXPECT_EQ(held, before);
  EXPECT_GT(after - held, 3000u);      // going on with the picture: q did not stop it
  EXPECT_EQ(bells, 0u);                // nor reached the view menu
  EXPECT_LT(going_on - after, 2000u);  // held again, and closed while held
  EXPECT_NE(picture_info(dir + "/DEFAULT.PID").find("image: interrupted in pass"), std::string::npos);
  EXPECT_EQ(resumed_default_picture(dir), whole_default_picture());
}

// The visual bell: on by KORVITUS_VISUAL_BELL, and by itself where no
// sound device opens; a beep flashes the window's border.
TEST_F(WindowSmoke, TheVisualBellFlashesWhereNoSoundIs) {
  struct bell_case {
    const char* setting;       // KORVITUS_VISUAL_BELL, "" unset
    const char* audio_driver;  // SDL_AUDIODRIVER: "dummy" opens a device, "none" none
    bool flashes;
  };
  const bell_case cases[] = {{"", "dummy", false}, {"", "none", true}, {"on", "dummy", true}, {"off", "none", false}};
  for (const bell_case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.audio_driver);
    if (*c.setting)
      setenv("KORVITUS_VISUAL_BELL", c.setting, 1);
    else
      unsetenv("KORVITUS_VISUAL_BELL");
    setenv("SDL_AUDIODRIVER", c.audio_driver, 1);
    script = {text('x'), text('Z'), text('E')};  // Z is no item of the main menu: a beep
    next_action = 0;
    const long flashes = window_flashes;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(window_flashes > flashes, c.flashes);
  }
  unsetenv("KORVITUS_VISUAL_BELL");
  setenv("KORVITUS_VISUAL_BELL", "loud", 1);
  std::string why;
  EXPECT_THROW(window_begin(why), host_error);
  unsetenv("KORVITUS_VISUAL_BELL");
}

#else
TEST(WindowSmoke, NotBuilt) { GTEST_SKIP() << "the window front end is not part of this build"; }
#endif

}  // namespace
