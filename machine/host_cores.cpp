// Idle cores: the host's cores less the tasks ready to run now, from the
// kernel's count of them (procs_running in /proc/stat, this thread
// included).
#include "machine/host_cores.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#ifndef __EMSCRIPTEN__
namespace {

// The tasks ready to run now, this one included; 0 when unknown.
int running_tasks() {
  std::FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return 0;
  char line[256];
  int running = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "procs_running %d", &running) == 1) break;
  std::fclose(f);
  return running;
}

}  // namespace
#endif

int host_idle_cores() {
#ifdef __EMSCRIPTEN__
  return 0;  // the web page runs on one thread
#else
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  const int running = running_tasks();
  if (cores <= 1 || running <= 0) return 0;
  return std::max(0, cores - std::max(running, 1));
#endif
}
