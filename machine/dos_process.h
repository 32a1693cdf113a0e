// DOS process services: the environment block, running a child program,
// ending the process.
#pragma once
#include <cstdint>

void dos_env_init();                       // the host's environment, COMSPEC added
const char* dos_getenv(const char* name);  // null when not set
// 4Bh: runs the program with the command tail; 0 when it ran, -1 when it
// cannot be started. Only C:\COMMAND.COM with "/c dir PATTERN" exists.
int dos_exec(const char* path, const char* tail);
[[noreturn]] void dos_exit(int code);  // 4Ch
