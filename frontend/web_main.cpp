// The web page's program: the page chooses the machine and the pace and
// calls main with them (machine name, then "max" or iterations a second);
// the key script of a link comes before, through web_script. The DOS
// directory is the page's current directory, kept in the browser.
#include <emscripten.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "frontend/choice.h"
#include "frontend/pacing.h"
#include "frontend/web.h"
#include "machine/machine.h"
#include "shell/program.h"

extern "C" EMSCRIPTEN_KEEPALIVE void web_script(const char* bytes, int length) {
  web_set_script(std::string(bytes, static_cast<size_t>(length)));
}

// Nothing here may throw: the web build catches no exception on this path,
// so every value is checked before it is used.
int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "pc";
  const char* known[] = {"pc", "z100", "clone", "mono"};
  bool found = false;
  for (const char* k : known) found = found || !std::strcmp(name, k);
  long speed = 0;
  if (!found || !pace_parse(argc > 2 ? argv[2] : nullptr, speed)) {
    std::fprintf(stderr, "korvitus: no such machine or pace\n");
    return 2;
  }
  pace_set(speed);
  machine_power_on(machine_kind_from_name(name), nullptr);
  front_end_choose(nullptr, {}, {}, web_begin);
  korvitus_main();
  machine_power_off(0);
}
