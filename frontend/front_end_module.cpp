// Loading the front-end modules. Each lies beside the program itself, so
// that neither the current directory nor the environment decides which
// code is loaded.
#include "frontend/front_end_module.h"
#include <dlfcn.h>
#include <unistd.h>
#include <map>

namespace {

std::map<std::string, const front_end_module*> loaded;

// The directory of the running program, with its slash; "" when unknown.
std::string program_dir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  const std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/') + 1);
}

const front_end_module* load(const std::string& name, std::string& why) {
  if (auto found = loaded.find(name); found != loaded.end()) return found->second;
  const std::string dir = program_dir();
  if (dir.empty()) {
    why = "cannot find the program's own directory";
    return nullptr;
  }
  // Every symbol is bound at once, so that a module that does not fit the
  // program is refused here and not in the middle of a session.
  void* handle = dlopen((dir + "korvitus-" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    why = dlerror();
    return nullptr;
  }
  const auto* entry = static_cast<const front_end_module*>(dlsym(handle, FRONT_END_MODULE_ENTRY));
  if (!entry || !entry->begin) {
    why = "korvitus-" + name + ".so is no front-end module";
    dlclose(handle);
    return nullptr;
  }
  return loaded[name] = entry;
}

}  // namespace

front_end_start front_end_module_start(const std::string& name) {
  return [name](std::string& why) {
    const front_end_module* m = load(name, why);
    return m && m->begin(why);
  };
}

int front_end_module_run(const std::string& name, int (*program)()) {
  const front_end_module* m = loaded.at(name);
  return m->run ? m->run(program) : program();
}
