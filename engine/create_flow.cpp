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
  tracer.peak_x = eval.cur_px;
  tracer.peak_y = eval.cur_py;
  tracer.peak_level = eval.cur_level;
  put_control(tracer.peak_x);
  put_control(tracer.peak_y);
  put_value(tracer.peak_level);

  // The first seed joins the peak to a block diagonally outside the
  // top-left corner, so the screen's border is traced like any contour.
  tracer.peak_bx = tracer.peak_by = -1;
  txt_clear();
  pairs.oldopl = pairs.ucopl = pairs.oplt = pairs.opl = pairs.fpl = pairs.apl = 0;
  pair_alloc();
  pair_fill(snap_to_block(tracer.peak_x), snap_to_block(tracer.peak_y), tracer.peak_level, snap_to_block(-1),
            snap_to_block(-1), 0);
  pairs.pe_cursor = pairs.opl;
  list_insert();
  pairs.opl = pairs.pe_cursor;
  start_pass();
  trace_image();
}
