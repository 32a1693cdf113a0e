// The window front end (SDL2): the display at a 4:3 shape, keys typed in
// the window, the bell as a tone. Built when SDL2 is found
// (KORVITUS_HAVE_WINDOW).
//
// The program runs on a thread of its own, the machine's; this thread
// keeps the window: events, frames, the speed keys, screenshots. The two
// meet only in the key queue and in a copy of the picture that the machine
// hands over at most every frame interval, so neither waits for the other.
#pragma once
#include <string>
#include "frontend/keymap.h"
#include "frontend/screenshot.h"

// Opens the window and binds the front end to the machine; false, with the
// reason, when no display can be opened.
bool window_begin(std::string& why);

// Runs `program` on the machine's thread and keeps the window on this one
// until it returns; returns what it returned. When the machine was switched
// off (the program ended its process, or the window was closed) the window
// is closed too, or, with `end_process`, the process ends at once with
// that code.
int window_run(int (*program)(), bool end_process = false);

// The DOS codes of a key pressed in the window (an SDL key code and SDL
// modifier bits), count 0 when the key has none or its character comes as
// text input. F8 to F12 without modifiers, Alt+Enter and Pause belong to
// the front end.
dos_key window_key_codes(int sdl_key, int sdl_mod);

// Called on the window's thread whenever the program waits for a key and
// none is queued; tests and benchmarks push their SDL events here.
extern void (*window_idle_hook)();

// What F12 does: the shown picture as a 4:3 PNG in the current directory,
// under the first free name korvitus-NNN.png. Returns the name ("" when
// nothing could be written). Window thread only.
std::string window_screenshot();

// What the title bar says now (window thread).
std::string window_title();

// What the title bar says of the window and the program when no note (a
// speed, a file saved) is on show: until a key has gone to the machine,
// the window's own keys; then paused, computing at the pace, or waiting
// for a key; and the recording under way.
struct window_state {
  bool keys_typed = false, paused = false, computing = false;
  long speed = 0;         // iterations a second, 0: as fast as the host allows
  std::string recording;  // the recording's file, "" for none
};
std::string window_status_title(const window_state& st);

// Frames presented and frames handed over by the machine since the window
// opened, and flashes of the visual bell (benchmarks, tests).
extern long window_frames, window_captures, window_flashes;

// Whether the window is full screen (window thread).
bool window_full_screen();
