// The automatic choice tries the front ends in order of how much they show;
// a named one must start or the host reports why.
#include "frontend/choice.h"
#include "machine/machine.h"

namespace {

void start_named(const std::string& name, const front_end_start& start) {
  if (!start) throw host_error{"the " + name + " front end is not part of this build"};
  std::string why;
  if (!start(why)) throw host_error{"cannot start the " + name + " front end: " + why};
}

bool try_start(const front_end_start& start) {
  std::string why;
  return start && start(why);
}

}  // namespace

front_end_kind front_end_choose(const char* name, const front_end_start& window, const front_end_start& terminal,
                                const front_end_start& web) {
  if (name && *name) {
    std::string n(name);
    if (n == "headless") return FRONT_HEADLESS;
    if (n == "window") {
      start_named(n, window);
      return FRONT_WINDOW;
    }
    if (n == "terminal") {
      start_named(n, terminal);
      return FRONT_TERMINAL;
    }
    if (n == "web") {
      start_named(n, web);
      return FRONT_WEB;
    }
    throw host_error{"unknown front end '" + n + "' (window, terminal, headless or web)"};
  }
  if (try_start(web)) return FRONT_WEB;
  if (try_start(window)) return FRONT_WINDOW;
  if (try_start(terminal)) return FRONT_TERMINAL;
  return FRONT_HEADLESS;
}
