// The machine's own command interpreter, C:\COMMAND.COM.
#pragma once

// Runs the interpreter with a command tail ("/c dir *.pid" and the like),
// its output on the console.
void command_com_run(const char* tail);
