// korvitus-window.so: the window front end as a module of the program.
// The process ends with the program, without the teardown of SDL.
#include "frontend/front_end_module.h"
#include "frontend/window.h"

namespace {
int run_ending_process(int (*program)()) { return window_run(program, true); }
}  // namespace

extern "C" const front_end_module front_end_module_entry = {window_begin, run_ending_process};
