// The zoom box on the screen: its command loop and the new view it gives.
#include "view/zoom_box.h"

#include "display/display.h"
#include "engine/eval.h"
#include "files/param_form.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "view/frame.h"
#include "view/menu_bar.h"
#include "view/view_menu.h"

// An outer frame in the highest colour with one of colour 0 just inside,
// so the box shows on any picture. The frames do not overlap, so each
// saves the picture's own pixels.
void box_draw() {
  uint8_t* pos = frame_draw(frame_buf, box_left, box_top, box_right, box_bottom, scr_colors() - 1);
  frame_draw(pos, box_left + 1, box_top + 1, box_right - 1, box_bottom - 1, 0);
}

void box_erase() {
  uint8_t* pos = frame_restore(frame_buf, box_left, box_top, box_right, box_bottom);
  frame_restore(pos, box_left + 1, box_top + 1, box_right - 1, box_bottom - 1);
}

// The box shows only while a key is awaited; it is off the screen before
// any command acts and before the commands are shown on the bar.
void box_commands() {
  for (;;) {
    box_draw();
    menu_select_quiet();
    box_erase();
    zoom_items();
    menu_reject();
    if (!menu_hit) {
      bar_clear();
      txt_locate(0, 0);
      menu_bar_head();
      zoom_items();
      kbd_prompt();  // the echoed key stays pending for the next command
      bar_restore();
    } else if (!menu_open) {
      return;
    }
  }
}

// The box's left and right columns become the X range, its bottom row the
// new y_min; the parameter form derives y_max from them.
bool box_new_view() {
  eval.cur_px = box_right;
  eval.cur_py = box_bottom;
  pixel_to_point();
  float right = eval.cur_cx;
  eval.cur_px = box_left;
  pixel_to_point();
  if (!param_x_range_kept(eval.cur_cx, right)) return false;
  x_min = eval.cur_cx;
  x_max = right;
  y_min = eval.cur_cy;
  return true;
}

void box_too_deep() {
  bar_clear();
  txt_locate(0, 0);
  con_puts("box too small: file keeps 6 decimals");
  alert_wait();
  bar_restore();
}

// A box too small for the file is refused and the box comes back as it
// was, to be made bigger; the view stays that of the picture.
void zoom_box() {
  bar_restore();
  box_start();
  for (;;) {
    box_commands();
    if (box_new_view()) break;
    box_too_deep();
  }
  menu_keep_open();
  zoom_request();
  menu_open = 0;  // the view menu this zoom came from ends too
}
