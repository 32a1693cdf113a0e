// The window front end. The program runs on the machine's thread and calls
// the front end at every key query; the front end looks at the clock only
// every few dozen queries, and then hands over a copy of the picture when a
// frame is due. This thread owns everything of SDL but the audio queue: it
// sleeps in SDL_WaitEventTimeout until an event or a frame comes, and the
// machine's thread, while the program waits for a key, sleeps on a
// condition variable.
#include "frontend/window.h"
#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include "frontend/interactive.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "frontend/record.h"
#include "frontend/safe_write.h"
#include "frontend/screenshot.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/screen_note.h"

void (*window_idle_hook)();
long window_frames, window_captures, window_flashes;

namespace {

constexpr double frame_interval = 1.0 / 60;  // while the picture changes
constexpr double title_seconds = 2.0;        // a speed or file note in the title bar
constexpr double hook_interval = 0.010;      // how often the idle hook is offered
constexpr double stop_grace = 2.0;           // a closed window waits this long for the machine
constexpr double busy_after = 0.3;           // the program is "computing" after this long without a wait

// ---- shared by the two threads

std::mutex lock;
std::condition_variable machine_wake;            // a key, or the window closed
key_queue keys;                                  // guarded by lock
std::atomic<size_t> keys_ready;                  // keys.codes.size(), for the machine's cheap look
screen_image handed;                             // guarded by lock: the latest picture from the machine
std::shared_ptr<const screen_note> handed_note;  // guarded by lock: the program's note with it
bool handed_new;                                 // guarded by lock
std::atomic<bool> stop_requested;                // the window was closed, or a signal came
std::atomic<int> stop_code;                      // the exit code of that end: 0, or 128 + the signal
std::atomic<bool> machine_waiting;               // the program waits for a key
std::atomic<bool> paused;                        // Pause: the machine holds still at its next key query
std::atomic<unsigned> bells_rung;                // for the window: a beep is no computation, and the visual bell
bool visual_bell;                                // set once by window_begin
std::atomic<long> speed_wanted{-1};              // a speed key's choice, for the machine to take
std::atomic<bool> program_done;
std::atomic<bool> switched_off;
Uint32 wake_event;  // the machine has handed over a frame or ended
int (*program_fn)();
int program_result;

void wake_window() {
  SDL_Event e{};
  e.type = wake_event;
  SDL_PushEvent(&e);
}

// ---- the machine's thread

idle_watch idle;
front_clock fclock;
double next_frame;
bool need_capture = true;
screen_image captured;
SDL_AudioDeviceID audio;
std::vector<int16_t> tone;

void hand_over_frame(double now) {
  screen_capture(captured, fclock.blink_on);
  machine_display_dirty = false;
  need_capture = false;
  // Read before the lock: the first read of a note may finish it.
  std::shared_ptr<const screen_note> note = machine_screen_note();
  {
    std::lock_guard<std::mutex> g(lock);
    std::swap(handed, captured);
    handed_note = std::move(note);
    handed_new = true;
  }
  ++window_captures;
  next_frame = now + frame_interval;
  wake_window();
}

void frame_if_due(double now) {
  if ((machine_display_dirty || need_capture) && now >= next_frame) hand_over_frame(now);
}

bool stopping() { return stop_requested.load(std::memory_order_relaxed); }

// The program asks for a key without waiting after the end was asked for:
// keys typed ahead are dropped, so that only the stop key is taken.
int stop_query() {
  {
    std::lock_guard<std::mutex> g(lock);
    keys = key_queue{};
    keys_ready = 0;
  }
  return stop_answer(stop_code);
}

// The program waits for a key: nothing is in the making, the end is now.
void stop_if_asked() {
  if (stopping()) machine_power_off(stop_code);
}

void take_speed() {
  long s = speed_wanted.exchange(-1);
  if (s >= 0) pace_set(s);
}

// Sleeps up to `seconds`, handing over frames as they fall due; returns
// early once a key is queued when `until_key` is set, and once the end is
// asked for.
void rest(double seconds, bool until_key) {
  double deadline = clock_seconds() + seconds;
  for (;;) {
    if (stopping()) return;
    record_service();
    double now = clock_seconds();
    frame_if_due(now);
    if (now >= deadline || (until_key && keys_ready.load() > 0)) return;
    double wake = deadline;
    if (machine_display_dirty || need_capture) wake = std::min(wake, next_frame);
    std::unique_lock<std::mutex> g(lock);
    machine_wake.wait_for(g, std::chrono::duration<double>(wake - now),
                          [&] { return stop_requested.load() || (until_key && !keys.empty()); });
  }
}

// The program waits: show what it drew, blink the cursor, rest a little.
// The title bar says so at once.
void rest_while_waiting() {
  if (fclock.blink(clock_seconds())) need_capture = true;
  if (!machine_waiting.exchange(true)) wake_window();
  rest(idle_rest, true);
  stop_if_asked();
}

// Pause holds the machine where it is, the picture with it, until the
// window lets it go on (or is closed).
void hold_while_paused() {
  while (paused.load() && !stopping()) {
    frame_if_due(clock_seconds());
    std::unique_lock<std::mutex> g(lock);
    machine_wake.wait_for(g, std::chrono::milliseconds(50), [] { return !paused.load() || stop_requested.load(); });
  }
}

void tick() {
  fclock.ticked();
  take_speed();
  frame_if_due(clock_seconds());
}

int take_key() {
  int code;
  {
    std::lock_guard<std::mutex> g(lock);
    code = keys.pop();
    keys_ready = keys.codes.size();
  }
  machine_waiting = false;
  idle.key_given();
  fclock.key_taken(clock_seconds());
  return code;
}

int query() {
  if (paused.load(std::memory_order_relaxed)) hold_while_paused();
  if (pace_due())
    for (double s = pace_ahead(); s > 0 && !stopping(); s = pace_ahead()) rest(std::min(s, 0.016), false);
  if (fclock.tick_due()) tick();
  if (stopping()) return stop_query();
  if (keys_ready.load(std::memory_order_relaxed) > 0) return take_key();
  if (!idle.empty_query()) return -1;
  rest_while_waiting();
  return keys_ready.load() > 0 ? take_key() : -1;
}

int wait_key() {
  while (keys_ready.load() == 0) rest_while_waiting();
  return take_key();
}

// What the program drew shows before the beep (the view menu beeps when
// a picture is done).
void bell() {
  if (stopping()) return;
  if (machine_display_dirty) hand_over_frame(clock_seconds());
  if (audio) SDL_QueueAudio(audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
  ++bells_rung;
  wake_window();
  rest(bell_seconds, false);
}

void console_byte(uint8_t b) { outputs_console_byte(b); }

// The window closes on its own thread once the program has ended.
void power_off(int code) {
  outputs_power_off(code);
  switched_off = true;
}

const frontend_link window_link = {query, wait_key, bell, console_byte, power_off, nullptr};

// The machine's thread gets a stack of a size that does not depend on the
// host's limits (a thread's default follows ulimit -s, or is small when it
// is unlimited).
constexpr size_t machine_stack = static_cast<size_t>(64) << 20;

void* machine_thread(void*) {
  program_result = program_fn();
  program_done = true;
  wake_window();
  return nullptr;
}

// ---- the window's thread

SDL_Window* win;
SDL_Renderer* ren;
SDL_Texture* tex;
int tex_w, tex_h;
bool suppress_text;  // the text input of a key already given as a code
bool need_present;
double title_until;
std::string title_shown;  // what the title bar says now
bool keys_typed;          // a key has gone to the machine: the first title, of the host keys, is over
double busy_since;        // when the program last stopped waiting, 0 while it waits
bool computing;           // what the title bar says of the program
unsigned bells_seen;
double flash_until;                             // the visual bell shows until then
long speed_shown;                               // what the speed keys last chose
std::string recording_name;                     // the recording the title bar names
screen_image shown;                             // the picture in the window
std::shared_ptr<const screen_note> shown_note;  // what the program said of it

void close_window_only() {
  if (tex) SDL_DestroyTexture(tex);
  tex = nullptr;
  if (ren) SDL_DestroyRenderer(ren);
  ren = nullptr;
  if (win) SDL_DestroyWindow(win);
  win = nullptr;
}

SDL_Rect letterbox() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(ren, &w, &h);
  SDL_Rect r;
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
    r.h = h;
    r.w = h * 4 / 3;
  } else {
    r.w = w;
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

void present() {
  need_present = false;
  if (shown.width && (!tex || tex_w != shown.width || tex_h != shown.height)) {
    if (tex) SDL_DestroyTexture(tex);
    tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, shown.width, shown.height);
    tex_w = shown.width;
    tex_h = shown.height;
  }
  void* pixels;
  int pitch;
  if (tex && SDL_LockTexture(tex, nullptr, &pixels, &pitch) == 0) {
    uint32_t pal[256] = {};
    for (size_t i = 0; i < shown.palette.size() && i < 256; ++i) pal[i] = 0xFF000000u | shown.palette[i];
    for (int y = 0; y < shown.height; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
      const uint8_t* src = shown.pixels.data() + static_cast<size_t>(y) * shown.width;
      for (int x = 0; x < shown.width; ++x) row[x] = pal[src[x]];
    }
    SDL_UnlockTexture(tex);
  }
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  SDL_RenderClear(ren);
  if (tex) {
    SDL_Rect dst = letterbox();
    SDL_RenderCopy(ren, tex, nullptr, &dst);
  }
  if (flash_until) {
    // The visual bell: a white border round the whole window.
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(ren, &w, &h);
    int t = std::max(3, h / 100);  // thin enough to leave the menu bar readable
    SDL_Rect edges[] = {{0, 0, w, t}, {0, h - t, w, t}, {0, 0, t, h}, {w - t, 0, t, h}};
    SDL_SetRenderDrawColor(ren, 255, 255, 255, 255);
    SDL_RenderFillRects(ren, edges, 4);
  }
  SDL_RenderPresent(ren);
  ++window_frames;
}

void take_frame() {
  {
    std::lock_guard<std::mutex> g(lock);
    if (!handed_new) return;
    std::swap(shown, handed);
    shown_note = handed_note;
    handed_new = false;
  }
  present();
}

void set_title(const std::string& title) {
  if (title == title_shown) return;
  title_shown = title;
  SDL_SetWindowTitle(win, title.c_str());
}

// What the title bar says when no note is on show.
std::string base_title() {
  window_state st;
  st.keys_typed = keys_typed;
  st.paused = paused.load();
  st.computing = computing;
  st.speed = speed_shown;
  st.recording = recording_name;
  return window_status_title(st);
}

void note_title(const std::string& note) {
  set_title("KORVITUS - " + note);
  title_until = clock_seconds() + title_seconds;
}

// The title bar follows the program: waiting for a key at once, computing
// once it has gone on for a moment without a wait or a beep (a menu drawn
// after a key, the beeps of the view menu are no computation).
void title_check(double now) {
  // A recording that ended without F8 (its file could not be written).
  if (!recording_name.empty() && !record_busy()) {
    note_title("recording " + recording_name + " stopped");
    recording_name.clear();
  }
  if (machine_waiting.load()) {
    busy_since = 0;
    computing = false;
  } else {
    if (!busy_since) busy_since = now;
    if (now - busy_since >= busy_after) computing = true;
  }
  if (title_until && now < title_until) return;
  title_until = 0;
  set_title(base_title());
}

void toggle_full_screen() {
  bool full = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN;
  SDL_SetWindowFullscreen(win, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  need_present = true;
}

void change_speed(int direction) {
  speed_shown = pace_step(speed_shown, direction);
  speed_wanted = speed_shown;
  note_title("speed " + pace_name(speed_shown));
}

// F8: a recording into the first free korvitus-NNN.gif, or the end of
// the one under way.
void toggle_recording() {
  if (!recording_name.empty()) {
    record_ask_stop();
    note_title("saved " + recording_name);
    recording_name.clear();
    return;
  }
  const std::string name = outputs_free_name("gif");
  if (name.empty()) {
    note_title("recording not started");
    return;
  }
  record_ask_start(name);
  recording_name = name;
  title_until = 0;
  set_title(base_title());
}

void take_screenshot() {
  std::string name = window_screenshot();
  note_title(name.empty() ? "screenshot not saved" : "saved " + name);
}

// Pause holds the machine still, and Pause again or any key lets it go
// on, as the PC's own Pause key does (the key is not passed on).
void toggle_pause() {
  paused = !paused.load();
  machine_wake.notify_all();
  title_until = 0;
  set_title(base_title());
}

void push_keys(const std::string& codes) {
  keys_typed = true;
  if (paused.load()) {
    toggle_pause();
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock);
    keys.push(codes);
    keys_ready = keys.codes.size();
  }
  machine_wake.notify_one();
}

void request_stop() {
  stop_requested = true;
  machine_wake.notify_all();
}

// SIGINT, SIGTERM, SIGHUP end the program as closing the window does. Only
// the flags are set here; the machine looks at them at its next key query
// or within a rest of a few milliseconds.
void on_stop_signal(int sig) {
  if (!stop_requested.load()) stop_code = 128 + sig;
  stop_requested = true;
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: request_stop(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) request_stop();
      need_present = true;  // resized, exposed, shown again
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (tex) SDL_DestroyTexture(tex);
      tex = nullptr;
      need_present = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      bool plain = !(k.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI));
      bool alt_only = (k.mod & KMOD_ALT) && !(k.mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_GUI));
      suppress_text = false;
      if ((alt_only && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER)) || k.sym == SDLK_PAUSE) {
        if (!e.key.repeat) k.sym == SDLK_PAUSE ? toggle_pause() : toggle_full_screen();
        suppress_text = true;
        break;
      }
      if (plain && k.sym >= SDLK_F8 && k.sym <= SDLK_F12) {
        if (k.sym == SDLK_F8 && !e.key.repeat) toggle_recording();
        if (k.sym == SDLK_F9) change_speed(-1);
        if (k.sym == SDLK_F10) change_speed(+1);
        if (k.sym == SDLK_F11 && !e.key.repeat) toggle_full_screen();
        if (k.sym == SDLK_F12 && !e.key.repeat) take_screenshot();
        suppress_text = true;
        break;
      }
      dos_key d = window_key_codes(k.sym, k.mod);
      if (d.count) {
        push_keys(std::string(reinterpret_cast<const char*>(d.code), static_cast<size_t>(d.count)));
        suppress_text = true;
      }
      break;
    }
    case SDL_TEXTINPUT: {
      if (suppress_text) {
        suppress_text = false;
        break;
      }
      std::string codes;
      for (const char* p = e.text.text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 32 && c < 127) codes.push_back(static_cast<char>(c));  // ASCII; the rest has no DOS code here
      }
      if (!codes.empty()) push_keys(codes);
      break;
    }
    default: break;
  }
}

// The period's BIOS beep: a square wave of about 896 Hz (the timer's 1331
// divisor), with a few milliseconds of ramp so the speaker does not click.
void make_tone(int rate) {
  int n = static_cast<int>(rate * bell_seconds), ramp = rate / 250;
  double period = rate / 896.0;
  tone.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    double level = std::fmod(i, period) < period / 2 ? 1.0 : -1.0;
    double env = std::min({1.0, static_cast<double>(i) / ramp, static_cast<double>(n - 1 - i) / ramp});
    tone[static_cast<size_t>(i)] = static_cast<int16_t>(level * env * 5000);
  }
}

// Without a sound card ALSA writes its complaints to standard error while
// SDL looks for a device; they are of no use to the person at the window.
struct quiet_stderr {
  int saved = dup(STDERR_FILENO);
  quiet_stderr() {
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, STDERR_FILENO);
      close(null_fd);
    }
  }
  ~quiet_stderr() {
    if (saved >= 0) {
      dup2(saved, STDERR_FILENO);
      close(saved);
    }
  }
};

void open_audio() {
  quiet_stderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!audio) return;
  make_tone(have.freq);
  SDL_PauseAudioDevice(audio, 0);
}

// The largest whole multiple of 320 x 240 that leaves room on the desktop.
void window_size(int& w, int& h) {
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  int k = std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240);
  k = std::max(1, std::min(k, 5));
  w = 320 * k;
  h = 240 * k;
}

bool open_window(Uint32 renderer_flags = 0) {
  int w, h;
  window_size(w, h);
  win = SDL_CreateWindow("KORVITUS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win) return false;
  ren = SDL_CreateRenderer(win, -1, renderer_flags);
  if (!ren && !renderer_flags) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  if (!ren) {
    close_window_only();
    return false;
  }
  SDL_SetWindowMinimumSize(win, 320, 240);
  return true;
}

// Whether the renderer is OpenGL without a graphics card behind it.
bool software_gl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(ren, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using get_string = const unsigned char* (*)(unsigned);
  auto gl_get_string = reinterpret_cast<get_string>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = gl_get_string ? gl_get_string(0x1F01) : nullptr;  // GL_RENDERER
  if (!name) return false;
  std::string n(reinterpret_cast<const char*>(name));
  return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos ||
         n.find("Software Rasterizer") != std::string::npos || n.find("swrast") != std::string::npos;
}

}  // namespace

dos_key window_key_codes(int sdl_key, int sdl_mod) {
  int mods = 0;
  if (sdl_mod & KMOD_SHIFT) mods |= PCM_SHIFT;
  if (sdl_mod & KMOD_CTRL) mods |= PCM_CTRL;
  if (sdl_mod & KMOD_LALT) mods |= PCM_ALT;  // the right Alt is AltGr on many layouts: its text comes as text
  bool numlock = sdl_mod & KMOD_NUM;
  dos_key d;
  auto one = [&](uint8_t c) {
    d.count = 1;
    d.code[0] = c;
    return d;
  };
  switch (sdl_key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return one((mods & PCM_CTRL) ? 10 : 13);
    case SDLK_BACKSPACE: return one((mods & PCM_CTRL) ? 127 : 8);
    case SDLK_ESCAPE: return one(27);
    case SDLK_TAB: return (mods & PCM_SHIFT) ? keymap_special(PCK_BACKTAB, 0) : one(9);
    case SDLK_UP: return keymap_special(PCK_UP, mods);
    case SDLK_DOWN: return keymap_special(PCK_DOWN, mods);
    case SDLK_LEFT: return keymap_special(PCK_LEFT, mods);
    case SDLK_RIGHT: return keymap_special(PCK_RIGHT, mods);
    case SDLK_HOME: return keymap_special(PCK_HOME, mods);
    case SDLK_END: return keymap_special(PCK_END, mods);
    case SDLK_PAGEUP: return keymap_special(PCK_PGUP, mods);
    case SDLK_PAGEDOWN: return keymap_special(PCK_PGDN, mods);
    case SDLK_INSERT: return keymap_special(PCK_INS, mods);
    case SDLK_DELETE: return keymap_special(PCK_DEL, mods);
    default: break;
  }
  if (sdl_key >= SDLK_F1 && sdl_key <= SDLK_F12) {
    if (sdl_key >= SDLK_F8 && !(sdl_mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI))) return d;
    return keymap_special(static_cast<pc_key>(PCK_F1 + (sdl_key - SDLK_F1)), mods);
  }
  // The keypad without Num Lock is the cursor block; with it, its digits
  // come as text input.
  if (!numlock) {
    switch (sdl_key) {
      case SDLK_KP_8: return keymap_special(PCK_UP, mods);
      case SDLK_KP_2: return keymap_special(PCK_DOWN, mods);
      case SDLK_KP_4: return keymap_special(PCK_LEFT, mods);
      case SDLK_KP_6: return keymap_special(PCK_RIGHT, mods);
      case SDLK_KP_7: return keymap_special(PCK_HOME, mods);
      case SDLK_KP_1: return keymap_special(PCK_END, mods);
      case SDLK_KP_9: return keymap_special(PCK_PGUP, mods);
      case SDLK_KP_3: return keymap_special(PCK_PGDN, mods);
      case SDLK_KP_0: return keymap_special(PCK_INS, mods);
      case SDLK_KP_PERIOD: return keymap_special(PCK_DEL, mods);
      default: break;
    }
  }
  // Ctrl and Alt with a character key; a plain character comes as text.
  if ((mods & (PCM_CTRL | PCM_ALT)) && sdl_key > 0 && sdl_key < 128) return keymap_char(sdl_key, mods);
  return d;
}

std::string window_screenshot() {
  if (!shown.width) return "";
  screen_image shot = screenshot_scaled(shown);
  const png_extras extras = picture_extras(shot, shown_note ? *shown_note : screen_note{}, machine_type,
                                           std::string("KORVITUS ") + korvitus_version, png_creation_time());
  std::string data, why;
  if (!png_encode(shot, extras, data, why)) return "";
  // Never over anything of that name; the name is taken only by a whole PNG.
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = outputs_free_name("png");
    if (name.empty()) return "";
    const safe_write_result r = safe_write(name, data, false, why);
    if (r == SAFE_WRITTEN) return name;
    if (r != SAFE_EXISTS) return "";
  }
  return "";
}

std::string window_title() { return win ? SDL_GetWindowTitle(win) : ""; }

bool window_full_screen() { return win && (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN); }

std::string window_status_title(const window_state& st) {
  std::string t = "KORVITUS - ";
  if (!st.keys_typed)
    t += "F8 record, F9/F10 pace, F11 or Alt+Enter full screen, F12 screenshot, Pause freeze";
  else if (st.paused)
    t += "paused (Pause or any key goes on)";
  else if (st.computing)
    t += "computing at " + (st.speed ? pace_name(st.speed) : std::string("full speed"));
  else
    t += "waiting for a key";
  if (!st.recording.empty()) t += " - recording " + st.recording;
  return t;
}

bool window_begin(std::string& why) {
  int bell_setting = -1;  // KORVITUS_VISUAL_BELL: 1 on, 0 off, -1 where no sound can be made
  if (const char* v = std::getenv("KORVITUS_VISUAL_BELL"); v && *v) {
    std::string s(v);
    if (s == "on" || s == "1")
      bell_setting = 1;
    else if (s == "off" || s == "0")
      bell_setting = 0;
    else
      throw host_error{"KORVITUS_VISUAL_BELL must be on or off, not '" + s + "'"};
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours keep the picture (on_stop_signal)
  int failed;
  {
    quiet_stderr quiet;  // each video driver that finds no display says so
    failed = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  if (failed) {
    why = SDL_GetError();
    SDL_Quit();
    return false;
  }
  // SDL falls back on drivers that draw into memory; they are no display
  // unless asked for by name (SDL_VIDEODRIVER=offscreen, as the tests do).
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !SDL_GetHint(SDL_HINT_VIDEODRIVER)) {
    why = "no display";
    SDL_Quit();
    return false;
  }
  if (!open_window()) {
    why = SDL_GetError();
    SDL_Quit();
    return false;
  }
  // OpenGL drawn by the CPU (Mesa's llvmpipe under Xvfb or in a virtual
  // machine) costs far more a frame than SDL's own software renderer.
  if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && software_gl()) {
    close_window_only();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!open_window(SDL_RENDERER_SOFTWARE)) {
      why = SDL_GetError();
      SDL_Quit();
      return false;
    }
  }
  wake_event = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  open_audio();
  visual_bell = bell_setting == 1 || (bell_setting < 0 && !audio);
  keys = key_queue{};
  keys_ready = 0;
  speed_shown = pace_speed;
  need_present = true;
  frontend = &window_link;
  return true;
}

int window_run(int (*program)(), bool end_process) {
  program_fn = program;
  program_done = false;
  switched_off = false;
  stop_requested = false;
  stop_code = 0;
  machine_waiting = false;
  paused = false;
  keys_typed = false;
  busy_since = 0;
  computing = false;
  bells_seen = bells_rung.load();
  flash_until = 0;
  idle = idle_watch{};
  fclock = front_clock{};
  next_frame = 0;
  need_capture = true;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, machine_stack);
  pthread_t machine;
  if (pthread_create(&machine, &attr, machine_thread, nullptr) != 0) {
    pthread_attr_destroy(&attr);
    machine_thread(nullptr);  // no thread to be had: the program runs here, the window unfed
    return program_result;
  }
  pthread_attr_destroy(&attr);
  catch_end_signals(on_stop_signal);
  recording_name = record_busy() ? record_name() : "";  // KORVITUS_RECORD
  title_shown.clear();
  set_title(base_title());
  double stop_time = 0;
  while (!program_done) {
    double now = clock_seconds();
    // Asleep until an event or a frame, waking only for the title bar and the idle hook.
    double wake = 1.0;
    if (title_until) wake = std::min(wake, title_until - now);
    if (busy_since && !computing) wake = std::min(wake, busy_since + busy_after - now);
    if (flash_until) wake = std::min(wake, flash_until - now);
    if (window_idle_hook || stop_requested) wake = std::min(wake, hook_interval);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(std::ceil(wake * 1000))))) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
    now = clock_seconds();
    if (unsigned rung = bells_rung.load(); rung != bells_seen) {
      bells_seen = rung;
      busy_since = 0;
      computing = false;
      if (visual_bell) {
        flash_until = now + bell_seconds;
        need_present = true;
        ++window_flashes;
        SDL_FlashWindow(win, SDL_FLASH_BRIEFLY);  // the task bar, where the window is out of sight
      }
    } else if (flash_until && now >= flash_until) {
      flash_until = 0;
      need_present = true;
    }
    take_frame();
    if (need_present) present();
    now = clock_seconds();
    title_check(now);
    if (window_idle_hook && machine_waiting && keys_ready.load() == 0) window_idle_hook();
    // The machine looks for the stop at its next key query, within
    // milliseconds; a program that never asks again is not waited for.
    if (stop_requested && !stop_time) stop_time = now;
    if (stop_time && now - stop_time > stop_grace) _exit(stop_code);
  }
  pthread_join(machine, nullptr);
  // Everything the program leaves is written by now: the process ends
  // without the teardown of SDL, which can take seconds on some desktops.
  if (switched_off && end_process) {
    std::fflush(nullptr);
    _exit(outputs_exit_code(program_result));
  }
  if (switched_off) {
    if (audio) SDL_CloseAudioDevice(audio);
    audio = 0;
    close_window_only();
    SDL_Quit();
  }
  return program_result;
}
