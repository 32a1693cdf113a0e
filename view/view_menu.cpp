// The view menu that ends every image, and the run of the images zooms
// ask for.
#include "view/view_menu.h"

#include "engine/flows.h"
#include "shell/shell.h"
#include "view/menu_bar.h"
#include "view/picture_note.h"
#include "view/zoom_box.h"

int16_t view_depth;
int16_t zoom_pending;

namespace {

// Counts the view menus running, also when one is left by a halt of the
// machine.
struct view_nesting {
  view_nesting() { ++view_depth; }
  ~view_nesting() {
    note_picture_gone();
    if (--view_depth == 0) zoom_pending = 0;
  }
};

}  // namespace

void view_menu_items() {
  menu_sep = "-";
  if (menu_item('V', "View")) bar_restore();
  if (menu_item('Z', "Zoom")) zoom_box();
  menu_end_item();
}

// The picture under the bar is saved once, here, and stays saved while
// this menu runs. A key that stopped the computation is still pending, so
// the wait gives a single beep and the key is the first command.
void view_menu() {
  view_nesting nesting;
  note_picture_shown();
  bar_save();
  kbd_beep_wait();
  do {
    bar_clear();
    txt_locate(0, 0);
    menu_bar_head();
    view_menu_items();
    do {
      menu_select_quiet();
      view_menu_items();
      menu_reject();
    } while (menu_hit && menu_open);
  } while (!menu_hit);
  menu_keep_open();
}

// Inside an image's view menu the request is only recorded: that menu
// ends, the flows of its image return, and the loop below, running in the
// outermost view menu, starts the next image. The stack thus holds at most
// two images' flows however many zooms follow one another. End in the
// newest image's view menu leaves the loop, and the outermost view menu
// ends too, back to the main menu.
void zoom_request() {
  zoom_pending = 1;
  if (view_depth > 1) return;
  while (zoom_pending) {
    zoom_pending = 0;
    note_picture_gone();
    create_flow();
  }
}
