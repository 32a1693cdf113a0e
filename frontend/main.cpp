// build/korvitus: chooses the machine and the front end from the
// environment, switches the machine on and runs the program in it. The
// command line is ignored.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include "frontend/headless.h"
#include "frontend/outputs.h"
#include "machine/machine.h"
#include "shell/program.h"

namespace {

std::string read_stdin() {
  std::string s((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return s;
}

std::string choose_front_end() {
  const char* f = std::getenv("KORVITUS_FRONTEND");
  if (f && *f) {
    std::string name(f);
    if (name == "headless") return name;
    if (name == "window" || name == "terminal") throw host_error{"the " + name + " front end is not part of this build"};
    throw host_error{"unknown front end '" + name + "' (window, terminal or headless)"};
  }
  return "headless";
}

}  // namespace

int main() {
  try {
    const char* m = std::getenv("KORVITUS_MACHINE");
    machine_kind kind = machine_kind_from_name(m && *m ? m : "pc");
    const char* rom = std::getenv("KORVITUS_ROM");
    std::string front = choose_front_end();
    outputs_open();
    headless_begin(read_stdin());
    machine_power_on(kind, rom && *rom ? rom : nullptr);
  } catch (const host_error& e) {
    std::fprintf(stderr, "korvitus: %s\n", e.text.c_str());
    return 2;
  }
  try {
    korvitus_main();
  } catch (const machine_halt& h) {
    return h.code;
  }
  return 0;
}
