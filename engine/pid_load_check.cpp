// The check a load makes before it replays anything: a damaged picture file
// is refused as a whole, so nothing of it reaches the screen, the copy or
// the tracer, and the file itself stays as it is.
#include "engine/pid_load_check.h"

#include "display/display.h"
#include "engine/pair_store.h"
#include "files/pid_check.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"

static_assert(PAIR_POOL_SIZE <= PID_CHECK_MAX_PAIRS, "the check holds every pair the store can");

pid_limits pid_load_limits() {
  return {scr_colors(), scr_width(), scr_height(), static_cast<float>(scr_aspect()), PAIR_RESUMABLE};
}

bool pid_load_check() {
  pid_close_input();
  static pid_summary s;
  pid_check(pid_load_limits(), s);
  // A file for another display goes on to the parameter form, which names
  // the hardware value that differs.
  if (s.verdict == PID_DAMAGED) {
    con_printf("\nfile damaged at byte %ld: %s", s.offset, s.damage);
    alert_wait();
    return false;
  }
  pid_open();
  return open_failed == 0;
}
