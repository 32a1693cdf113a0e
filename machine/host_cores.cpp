// Idle cores: the host's cores less the tasks ready to run now, from the
// kernel's count of them (the fourth field of /proc/loadavg, "running/all",
// this thread included; /proc/stat has the same count, but the kernel
// takes a tenth of a millisecond to write that file).
#include "machine/host_cores.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifndef __EMSCRIPTEN__
namespace {

// The tasks ready to run now, this one included; 0 when unknown.
int running_tasks() {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  // "0.12 0.34 0.56 2/345 6789": past the three load averages.
  const char* field = text;
  for (int skip = 0; skip < 3; ++skip) {
    field = std::strchr(field, ' ');
    if (!field) return 0;
    ++field;
  }
  return std::atoi(field);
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
