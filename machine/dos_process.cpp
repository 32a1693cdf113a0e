// DOS process services: the environment block (the host's, with COMSPEC
// added when missing), the child program service and the process end.
#include "machine/dos_process.h"
#include <strings.h>
#include <cstring>
#include <string>
#include <vector>
#include "machine/command_com.h"
#include "machine/machine.h"

extern char** environ;

namespace {
std::vector<std::string> env_block;
}

void dos_env_init() {
  env_block.clear();
  bool comspec = false;
  for (char** e = environ; e && *e; ++e) {
    env_block.emplace_back(*e);
    if (!std::strncmp(*e, "COMSPEC=", 8)) comspec = true;
  }
  if (!comspec) env_block.emplace_back("COMSPEC=C:\\COMMAND.COM");
}

const char* dos_getenv(const char* name) {
  size_t n = std::strlen(name);
  for (const std::string& e : env_block)
    if (e.size() > n && e[n] == '=' && !e.compare(0, n, name)) return e.c_str() + n + 1;
  return nullptr;
}

int dos_exec(const char* path, const char* tail) {
  if (!path || strcasecmp(path, "C:\\COMMAND.COM") != 0) return -1;
  command_com_run(tail ? tail : "");
  return 0;
}

void dos_exit(int code) { machine_power_off(code); }
