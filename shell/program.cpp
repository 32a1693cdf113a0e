// Program start, the main menu loop and the exit path.
#include "shell/program.h"
#include <cstring>
#include "display/display.h"
#include "engine/count_threads.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "files/param_form.h"
#include "machine/crt.h"
#include "machine/dos_process.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "view/frame.h"
#include "view/menu_bar.h"

// Sets the program up, then repeats the main menu until End clears menu_open, and leaves through
// prog_exit. Each round calls main_menu_items twice, first to print the items and then to act on
// the key, with the menu flags telling the two passes apart.
char pic_name[10];
char pic_ext[5];

namespace {

void title_screen() {
  con_puts("\n\n\n\n\n\n\n\n");
  con_puts("KORVITUS: a program for exploring and displaying the Mandelbrot set.\n");
  con_puts("Version 2.1, for the IBM PC with colour graphics and the Zenith Z-100.\n");
  con_puts("\n");
  con_puts("This program may be copied and given away freely, as long as it is\n");
  con_puts("passed on whole, with its documentation, and no charge is made for it.\n");
  con_puts("\n");
  con_puts("Pictures made with it belong to whoever makes them.\n");
  con_puts("\n");
  con_puts("Read file KORVITUS.DOC for more information.\n");
  con_puts("\n");
}

}  // namespace

void prog_exit(int16_t code) {
  scr_exit();
  dos_exit(code);
}

void main_menu_items() {
  create_image();
  load_image();
  // The display pass gets false here, so param_menu runs only when the match pass finds P.
  if (menu_item('P', "edit Parameters")) param_menu();
  menu_end_item();
}

int korvitus_main() {
  // The helper threads come up while the program sets itself up.
  count_threads_start();
  scr_key_ahead = &kbd_key;
  title_screen();
  any_key_wait();
  scr_setup();
  txt_clear();
  bar_buf_alloc();
  frame_buf_alloc();
  pair_pool_reset();
  std::strcpy(pic_name, "DEFAULT");
  // Four characters and the closing zero fill the five bytes of pic_ext exactly.
  std::strcpy(pic_ext, ".PID");
  param_load_cfg();
  do {
    menu_sep = " : ";
    // Set again each round, because menu_head empties the title once it is printed.
    menu_title = "KORVITUS Main";
    menu_head();
    main_menu_items();
    menu_select();
    main_menu_items();
    menu_reject();
  } while (menu_open);
  prog_exit(0);
}
