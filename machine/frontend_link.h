// The link between the machine and its front end: keys, the bell, the
// console bytes, the waits on the disk and the power-off all go through it.
#pragma once
#include <cstdint>

// What a front end offers the machine. Set once before the program starts.
struct frontend_link {
  // Non-waiting query: a key code 0..255, or -1 when none is typed.
  int (*key_query)();
  // Waiting read: blocks until a key is typed and returns its code.
  int (*key_wait)();
  // The console bell (character 7); takes as long as the tone in a window.
  void (*bell)();
  // Every byte that reaches the console, for the transcript.
  void (*console_byte)(uint8_t b);
  // The process is ending with this exit code (screen, stats, restore).
  void (*power_off)(int code);
  // The machine is about to wait until a file is on the disk: the program
  // draws nothing and counts nothing meanwhile. May be null.
  void (*disk_wait)();
};

extern const frontend_link* frontend;
