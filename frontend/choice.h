// Which front end shows the machine: KORVITUS_FRONTEND, or the first that
// can start of web (the program runs in a web page), window (a display can
// be opened), terminal (standard input and output are terminals) and
// headless.
#pragma once
#include <functional>
#include <string>

enum front_end_kind { FRONT_WINDOW, FRONT_TERMINAL, FRONT_HEADLESS, FRONT_WEB };

// Starts a front end; false (with the reason) when it cannot start here.
// An empty function: the front end is not part of this build.
using front_end_start = std::function<bool(std::string& why)>;

// `name` is KORVITUS_FRONTEND (nullptr or "": choose by itself). Starts the
// chosen front end and returns it; an unknown name, or a named front end
// that cannot start, is a host_error.
front_end_kind front_end_choose(const char* name, const front_end_start& window, const front_end_start& terminal,
                                const front_end_start& web = {});
