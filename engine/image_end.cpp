// The ends of an image: the copy replaces the named picture file (finish),
// after the state for resuming has been written (interrupt), or the copy is
// thrown away (discard).
#include <cstdio>
#include <cstring>

#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/tracer.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "machine/dos_files.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "view/view_menu.h"

int16_t image_view_menu = 1;

char copy_name[PID_NEW_NAME_SIZE];

void image_interrupt() {
  put_value(-1);
  put_control(0);
  put_control(tracer.prev_peak_bx);
  put_control(tracer.prev_peak_by);
  put_control(tracer.peak_bx);
  put_control(tracer.peak_by);
  for (pair_list list : PAIR_LISTS_IN_FILE) {
    pairs.pe_cursor = pairs.*list;
    list_write();
  }
  image_finish();
}

// The named file could not be replaced (a directory of that name, a file
// that another user owns in a shared directory): the picture takes the
// first free name of NAME1.PID to NAME9.PID, under which it can be loaded
// (and which the next load offers), or else stays in the copy, whose name
// no later picture takes.
static void keep_copy(const char* name) {
  char kept[16];
  std::snprintf(kept, sizeof kept, "%s", copy_name);
  for (int k = 1; k <= 9; k++) {
    char other[sizeof pic_name], file[16];
    std::snprintf(other, sizeof other, "%.7s%d", pic_name, k);
    std::snprintf(file, sizeof file, "%s%s", other, pic_ext);
    if (dos_rename(copy_name, file) == 0) {
      std::strcpy(pic_name, other);
      std::strcpy(kept, file);
      break;
    }
  }
  con_printf("\nerror replacing %s, picture kept in %s", name, kept);
  alert_wait();
}

void image_finish() {
  char name[16];
  snprintf(name, sizeof name, "%s%s", pic_name, pic_ext);
  pid_finish();
  save_mode = 0;
  const bool failed = pid_output_failed();
  pid_close_input();
  load_mode = 0;
  if (failed) {
    // The named file is replaced only by a complete copy.
    dos_delete(copy_name);
    con_printf("\nerror writing %s, old file kept", name);
    alert_wait();
  } else if (dos_replace(copy_name, name) != 0) {
    keep_copy(name);
  }
  pairs.oldopl = pairs.ucopl = pairs.opl = pairs.fpl = pairs.apl = pairs.oplt = 0;
  if (image_view_menu) view_menu();
}

void image_discard() {
  pid_close_input();
  load_mode = 0;
  pid_discard_output();
  save_mode = 0;
  dos_delete(copy_name);
  if (image_view_menu) view_menu();
}
