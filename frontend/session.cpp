/*
 * Readies script, machine and display driver in that order, then clears leftover state.
 */
#include "frontend/session.h"
#include "display/display.h"
#include "files/param_form.h"
#include "frontend/headless.h"
#include "shell/shell.h"

void headless_session(machine_kind kind, const std::string& script) {
  headless_begin(script);
  machine_power_on(kind, nullptr);
  scr_unbind();
  scr_setup();
  // These globals outlive a session within one process.
  kbd_key = 0;
  menu_showing = menu_matching = 0;
  txt_col = 0;
  load_mode = save_mode = 0;
}
