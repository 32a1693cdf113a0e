// "Create image": the name dialog, the parameter form, then the new image
// from its peak to the last pass.
#include <cstring>

#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/peak.h"
#include "engine/tracer.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "shell/program.h"
#include "shell/shell.h"

void create_image() {
  if (menu_item('C', "Create image")) create_flow();
}

void create_flow() {
  std::strcpy(pic_name, "DEFAULT");
  ask_file_name();
  txt_clear();
  param_edit();
  create_picture();
}

void create_picture() {
  image_setup();
  find_peak();
  point_to_pixel();
  peak_x = cur_px;
  peak_y = cur_py;
  peak_level = cur_level;
  put_control(peak_x);
  put_control(peak_y);
  put_value(peak_level);

  // The first seed joins the peak to a block diagonally outside the
  // top-left corner, so the screen's border is traced like any contour.
  peak_bx = peak_by = -1;
  txt_clear();
  oldopl = ucopl = oplt = opl = fpl = apl = 0;
  pair_alloc();
  pair_fill(snap_to_block(peak_x), snap_to_block(peak_y), peak_level, snap_to_block(-1),
            snap_to_block(-1), 0);
  pe_cursor = opl;
  list_insert();
  opl = pe_cursor;
  start_pass();
  trace_image();
}
