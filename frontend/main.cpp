// build/korvitus: chooses the machine and the front end from the
// environment, switches the machine on and runs the program in it. The
// command line is ignored.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include "frontend/choice.h"
#include "frontend/headless.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "frontend/record.h"
#include "machine/machine.h"
#include "shell/program.h"
#ifdef KORVITUS_FRONT_END_MODULES
#include "frontend/front_end_module.h"
#endif

namespace {

std::string read_stdin() {
  std::string s((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return s;
}

// The program, until it ends its process; its exit code.
int run_program() {
  try {
    korvitus_main();
  } catch (const machine_halt& h) {
    return h.code;
  }
  return 0;
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

}  // namespace

int main() {
  front_end_kind front = FRONT_HEADLESS;
  try {
    const char* m = env("KORVITUS_MACHINE");
    machine_kind kind = machine_kind_from_name(m ? m : "pc");
    pace_begin(env("KORVITUS_SPEED"));
    // The machine first: a bad ROM file is reported before a window opens.
    machine_power_on(kind, env("KORVITUS_ROM"));
    outputs_open();
    record_settings_from_env();
    front_end_start window, terminal;
#ifdef KORVITUS_WINDOW_MODULE
    window = front_end_module_start("window");
#endif
#ifdef KORVITUS_TERMINAL_MODULE
    terminal = front_end_module_start("terminal");
#endif
    front = front_end_choose(env("KORVITUS_FRONTEND"), window, terminal);
    if (front == FRONT_HEADLESS) {
      std::string script = read_stdin();
      // Chosen because nothing else could start, with no keys to give: a
      // person who meant to see the program, not a script.
      if (script.empty() && !env("KORVITUS_FRONTEND"))
        throw host_error{
            "no display and no terminal found; to run without them, give the keys on standard "
            "input with KORVITUS_FRONTEND=headless (README: Key scripts)"};
      headless_begin(script);
      headless_catch_signals();
    }
    record_attach();
  } catch (const host_error& e) {
    std::fprintf(stderr, "korvitus: %s\n", e.text.c_str());
    return 2;
  }
#ifdef KORVITUS_FRONT_END_MODULES
  if (front == FRONT_WINDOW) return outputs_exit_code(front_end_module_run("window", run_program));
  if (front == FRONT_TERMINAL) return outputs_exit_code(front_end_module_run("terminal", run_program));
#endif
  return outputs_exit_code(run_program());
}
