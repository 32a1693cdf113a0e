// korvitus-terminal.so: the terminal front end as a module of the program.
// The program runs on the caller's thread.
#include "frontend/front_end_module.h"
#include "frontend/terminal.h"

extern "C" const front_end_module front_end_module_entry = {terminal_begin, nullptr};
