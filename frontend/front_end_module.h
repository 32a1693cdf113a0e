// The window and the terminal front ends as modules of their own,
// korvitus-window.so and korvitus-terminal.so beside the program, loaded
// only when one of them is tried: a program that runs headless never loads
// their libraries (SDL2 with some thirty others, libchafa with GLib), which
// would take it longer to start than the image it draws.
#pragma once
#include <string>
#include "frontend/choice.h"

// What a module offers, under the name front_end_module_entry.
struct front_end_module {
  // The front end's start (see choice.h).
  bool (*begin)(std::string& why);
  // Runs the program with this front end and returns its exit code; null
  // when the program runs on the caller's thread as with the headless one.
  int (*run)(int (*program)());
};
#define FRONT_END_MODULE_ENTRY "front_end_module_entry"

// A start function for the module of the named front end ("window",
// "terminal"): loads it, or says why it could not, and starts it.
front_end_start front_end_module_start(const std::string& name);

// Runs the program with the loaded module of the named front end.
int front_end_module_run(const std::string& name, int (*program)());
