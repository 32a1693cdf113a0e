// "Load/resume old image": the old picture file is replayed onto the screen
// while it is copied, and an interrupted computation goes on from there.
#include <cstdio>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/pid_load_check.h"
#include "engine/tracer.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/program.h"
#include "shell/shell.h"

void load_image() {
  if (menu_item('L', "Load/resume old image")) load_flow();
}

// Reads the rest of the interruption section and goes on computing.
static void resume_pass() {
  tracer.prev_peak_bx = get_control();
  tracer.prev_peak_by = get_control();
  tracer.peak_bx = get_control();
  tracer.peak_by = get_control();
  for (pair_list list : PAIR_LISTS_IN_FILE) {
    list_read();
    pairs.*list = pairs.pe_cursor;
  }
  load_mode = 0;
  pid_close_input();
  trace_image();
}

void load_flow() {
  ask_file_name();
  txt_clear();
  static char name[16];
  snprintf(name, sizeof name, "%s%s", pic_name, pic_ext);
  in_name = name;
  pid_open();
  if (open_failed) return;
  if (!pid_load_check()) return;  // a damaged file is refused as it is
  load_mode = 1;
  con_puts("Loading setup data from file");
  image_setup();
  get_line();
  get_raw_word();
  tracer.peak_x = get_control();
  tracer.peak_y = get_control();
  tracer.peak_level = get_value();
  put_control(tracer.peak_x);
  put_control(tracer.peak_y);
  put_value(tracer.peak_level);
  for (;;) {
    const int16_t size = get_control();
    if (size < 0) {
      put_control(-1);
      // A rev. 1 file stays as it is; an older one is rewritten as rev. 1.
      if (rev1_input)
        image_discard();
      else
        image_finish();
      return;
    }
    set_block_size(size);
    put_control(size);
    for (;;) {
      kbd_poll();
      if (kbd_key != 0) {
        image_discard();
        return;
      }
      const int16_t color = get_value();
      if (color < 0) break;
      put_value(color);
      const int16_t x = get_x(), y = get_y();
      put_x(x);
      put_y(y);
      scr_fill_rect(x, y, static_cast<int16_t>(x + size - 1), static_cast<int16_t>(y + size - 1), color);
    }
    if (get_control() < 0) {
      put_value(-1);
      put_control(-1);
      continue;
    }
    resume_pass();
    return;
  }
}
