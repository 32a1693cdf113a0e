// The web front end. The page (frontend/web/page.js) answers the imports
// below; it calls the exports when the visitor types a key or presses one
// of its buttons, which it can do only while the program sleeps.
//
// The program sleeps on the key query and the key read: a non-waiting
// query that finds a slice of computing done yields to the browser (the
// page draws, takes keys and stays responsive); the pace rests; a program
// waiting for a key rests until one comes. Besides, the fsync of the
// directory once a file has taken its name waits while the page stores
// the files in the browser (Emscripten's IDBFS). Nothing else may sleep,
// so that only the calls that reach these are unwound: the bell's pause
// is taken at the next key query.
#include "frontend/web.h"
#include <emscripten.h>
#include <emscripten/stack.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "frontend/interactive.h"
#include "frontend/key_script.h"
#include "frontend/keymap_browser.h"
#include "frontend/pacing.h"
#include "frontend/png_facts.h"
#include "frontend/screenshot.h"
#include "frontend/upload_name.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/screen_note.h"

// What the page provides (frontend/web/library.js).
extern "C" {
// Yields to the browser until it has handled what is due (a sleep).
void web_yield();
// Rests up to `ms` milliseconds; with `until_key`, less once a key is typed (a sleep).
void web_rest(double ms, int until_key);
// The picture: width * height colour indices and the palette (0xRRGGBB).
void web_frame(const uint8_t* pixels, int width, int height, const uint32_t* palette, int colours);
void web_tone(double seconds);
// 1 while the program waits for a key the visitor types, else 0.
void web_waiting(int waiting);
// The key script is used up: the visitor's keys count from now on.
void web_script_done();
// What the next PNG carries besides its pixels: a text chunk, the pixel
// aspect (pHYs), the picture data file (kpID).
void web_png_text(const char* keyword, const char* text);
void web_png_aspect(uint32_t x, uint32_t y);
void web_png_file(const char* bytes, int length);
// An indexed PNG with what was given since the last: downloaded (name
// null) or written into the DOS directory.
void web_png(const uint8_t* pixels, int width, int height, const uint32_t* palette, int colours, const char* name);
// The machine was switched off with this exit code; does not return.
[[noreturn]] void web_switched_off(int code);
}

namespace {

// The browser gets its turn after this much computing: often enough for
// a smooth picture and quick keys, seldom enough to cost little.
constexpr double yield_slice = 0.016;
constexpr double frame_interval = 1.0 / 60;

std::string link_script;

// The front end's state while the machine is on.
struct web_state {
  bool scripted = false;  // the link's key script still types
  key_queue keys;         // the visitor's keys
  idle_watch idle;
  front_clock clock;
  double last_yield = 0;
  double next_frame = 0;
  bool need_frame = true;
  double bell_owed = 0;  // seconds of a bell still to be rested
  bool waiting = false;
  screen_image shown;                             // the picture on the canvas
  std::shared_ptr<const screen_note> shown_note;  // what the program said of it
};

web_state web;

void present(double now) {
  screen_capture(web.shown, web.clock.blink_on);
  web.shown_note = machine_screen_note();
  machine_display_dirty = false;
  web.need_frame = false;
  web.next_frame = now + frame_interval;
  web_frame(web.shown.pixels.data(), web.shown.width, web.shown.height, web.shown.palette.data(),
            static_cast<int>(web.shown.palette.size()));
}

bool frame_wanted() { return machine_display_dirty || web.need_frame; }

void present_if_due(double now) {
  if (frame_wanted() && now >= web.next_frame) present(now);
}

void set_waiting(bool waiting) {
  if (waiting == web.waiting) return;
  web.waiting = waiting;
  web_waiting(waiting);
}

// Every sleep shows what was drawn first; the page renders while it sleeps.
void rest(double seconds, bool until_key) {
  double now = clock_seconds();
  if (frame_wanted()) present(now);
  web_rest(seconds * 1000, until_key);
  web.last_yield = clock_seconds();
}

void pay_bell() {
  if (web.bell_owed <= 0) return;
  const double s = web.bell_owed;
  web.bell_owed = 0;
  rest(s, false);
}

void tick() {
  web.clock.ticked();
  const double now = clock_seconds();
  if (now - web.last_yield < yield_slice) return;
  present_if_due(now);
  web_yield();
  web.last_yield = clock_seconds();
}

int take_key() {
  const int code = web.keys.pop();
  web.idle.key_given();
  web.clock.key_taken(clock_seconds());
  set_waiting(false);
  return code;
}

void script_over() {
  web.scripted = false;
  web.idle = idle_watch{};
  web_script_done();
}

// The program waits: the cursor blinks, the page waits for the visitor.
void rest_while_waiting(double seconds) {
  if (web.clock.blink(clock_seconds())) web.need_frame = true;
  set_waiting(true);
  rest(seconds, true);
}

int query() {
  pay_bell();
  if (pace_due())
    for (double s = pace_ahead(); s > 0; s = pace_ahead()) rest(std::min(s, 0.016), false);
  if (web.clock.tick_due()) tick();
  if (web.scripted) {
    const int k = key_script_query();
    if (k != SCRIPT_END) return k;
    script_over();
  }
  if (!web.keys.empty()) return take_key();
  if (!web.idle.empty_query()) return -1;
  rest_while_waiting(idle_rest);
  return web.keys.empty() ? -1 : take_key();
}

int wait_key() {
  pay_bell();
  if (web.scripted) {
    const int k = key_script_wait();
    if (k != SCRIPT_END) return k;
    script_over();
  }
  // Asleep until a key comes or the cursor's blink changes.
  while (web.keys.empty()) rest_while_waiting(std::max(0.001, web.clock.next_blink - clock_seconds()));
  return take_key();
}

// What the program drew shows with the beep; the pause follows at the
// next key query (the window pauses in the bell itself, but a sleep here
// would unwind every path that writes to the console).
void bell() {
  present(clock_seconds());
  web_tone(bell_seconds);
  web.bell_owed += bell_seconds;
}

void console_byte(uint8_t) {}

void power_off(int code) {
  present(clock_seconds());
  set_waiting(false);
  web_switched_off(code);
}

const frontend_link web_link = {query, wait_key, bell, console_byte, power_off, nullptr};

std::string upload_refusal;  // why the last file was turned away

// A PNG of the image with what every PNG of KORVITUS carries.
void send_png(const screen_image& img, const png_extras& extras, const char* name) {
  for (const png_text_entry& t : extras.text) web_png_text(t.keyword.c_str(), t.text.c_str());
  if (extras.aspect_x && extras.aspect_y) web_png_aspect(extras.aspect_x, extras.aspect_y);
  if (extras.has_file) web_png_file(extras.file.data(), static_cast<int>(extras.file.size()));
  web_png(img.pixels.data(), img.width, img.height, img.palette.data(), static_cast<int>(img.palette.size()), name);
}

// {screen FILE} of a link's script: the PNG goes into the DOS directory.
void script_screen(const std::string& file) {
  screen_image img;
  screen_capture(img);
  send_png(img, screen_extras(img), file.c_str());
}

// The C stack below the caller is marked when the machine starts, so that
// the deepest it has been used can be read off (web_stack_peak).
constexpr uint8_t stack_mark = 0xA5;
void mark_stack() {
  const uintptr_t end = emscripten_stack_get_end(), here = emscripten_stack_get_current() - 256;
  if (here > end) std::memset(reinterpret_cast<void*>(end), stack_mark, here - end);
}

}  // namespace

// The machine's key services (machine/dos_console.cpp) call the front end
// through its table; in this build the linker sends every call of them
// here instead (frontend/web/web.cmake), so that the calls that sleep are
// direct ones. They count as the machine's own do.
extern "C" int __wrap__Z13dos_key_queryv() {
  ++machine_stats.queries;
  return query();
}
extern "C" uint8_t __wrap__Z12dos_key_waitv() {
  ++machine_stats.waits;
  return static_cast<uint8_t>(wait_key());
}

void web_set_script(const std::string& script) { link_script = script; }

bool web_begin(std::string&) {
  mark_stack();
  web = web_state{};
  web.scripted = !link_script.empty();
  key_script_load(link_script);
  key_script_screen = script_screen;
  frontend = &web_link;
  return true;
}

// What the page calls.
extern "C" {

// A key pressed on the screen: its DOS codes are queued; 0 when it has
// none and the browser keeps it.
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, const char* code, int mods) {
  const dos_key d = keymap_browser(key, code, mods);
  if (d.count) web.keys.push(std::string(reinterpret_cast<const char*>(d.code), static_cast<size_t>(d.count)));
  return d.count;
}

EMSCRIPTEN_KEEPALIVE long web_speed_step(int direction) {
  pace_set(pace_step(pace_speed, direction));
  return pace_speed;
}
EMSCRIPTEN_KEEPALIVE const char* web_speed_name() {
  static std::string name;
  name = pace_name(pace_speed);
  return name.c_str();
}

// The screenshot button: the picture on the canvas at 4:3, downloaded.
EMSCRIPTEN_KEEPALIVE int web_screenshot() {
  if (!web.shown.width) return 0;
  const screen_image shot = screenshot_scaled(web.shown);
  send_png(shot,
           picture_extras(shot, web.shown_note ? *web.shown_note : screen_note{}, machine_type,
                          std::string("KORVITUS ") + korvitus_version, png_creation_time()),
           nullptr);
  return 1;
}

// The most of the C stack the program has used so far, in bytes.
EMSCRIPTEN_KEEPALIVE int web_stack_peak() {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(emscripten_stack_get_end());
  const uint8_t* base = reinterpret_cast<const uint8_t*>(emscripten_stack_get_base());
  while (p < base && *p == stack_mark) ++p;
  return static_cast<int>(base - p);
}

EMSCRIPTEN_KEEPALIVE int web_stack_size() {
  return static_cast<int>(emscripten_stack_get_base() - emscripten_stack_get_end());
}

// The DOS name for a visitor's file, or null; then web_upload_refusal says why.
EMSCRIPTEN_KEEPALIVE const char* web_upload_name(const char* given) {
  static std::string name;
  return upload_dos_name(given, name, upload_refusal) ? name.c_str() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const char* web_upload_refusal() { return upload_refusal.c_str(); }

}  // extern "C"
