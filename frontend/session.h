// An in-process session of the program for tools and tests: the machine
// switched on anew with the headless front end, the display driver bound,
// and the shell's and the form's state as at the program's start.
#pragma once
#include <string>
#include "machine/machine.h"

void headless_session(machine_kind kind, const std::string& script);
