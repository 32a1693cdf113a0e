// Editing the parameters, loading KORVITUS.CFG, and the main-menu item
// "edit Parameters" that may save them.
#include "display/display.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "machine/dos_console.h"
#include "machine/dos_files.h"
#include "shell/messages.h"
#include "shell/program.h"
#include "shell/shell.h"

static const char cfg_name[] = "KORVITUS.CFG";
// The new configuration is written to the first free one of these names
// first and takes the real name only when it is complete.
static const char cfg_temp_base[] = "KORVITUS.CF$";

static bool edit_move;

static void edit_items() {
  if (menu_item('F', "forward")) {
    field_selected++;
    edit_move = true;
  }
  if (menu_item('B', "Backward")) {
    field_selected--;
    edit_move = true;
  }
  if (menu_item('C', "Change value")) {
    con_puts("\nEnter new value: ");
    scr_cursor_on();
    char line[20];
    dos_line_input(line, 19);
    scr_cursor_off();
    float v = 0;
    param_read_number(line, v);
    new_value = v;
    new_value_pending = 1;
    scr_clear();
  }
  if (menu_item('I', "Initialize-all")) {
    param_load_cfg();
    scr_clear();
  }
  if (form_error == 0) menu_end_item();
}

void param_edit() {
  scr_clear();
  scr_cursor_off();
  for (;;) {
    form_error = 0;
    field_index = 0;
    txt_locate(0, 0);
    param_form();
    // The selection wraps around within the fields just drawn.
    bool wrapped = false;
    if (field_index > 0 && field_selected < 0) {
      field_selected += field_index;
      wrapped = true;
    }
    if (field_index > 0 && field_selected >= field_index) {
      field_selected -= field_index;
      wrapped = true;
    }
    if (wrapped) continue;

    menu_sep = "-";
    menu_bar_head();
    txt_newline();
    edit_items();
    // Moves typed ahead are taken without drawing the form in between.
    do {
      edit_move = false;
      menu_select_quiet();
      edit_items();
      menu_reject();
      kbd_poll();
    } while (edit_move && kbd_key != 0);
    if (!menu_open) break;
  }
  txt_clear();
  menu_keep_open();
}

void param_load_cfg() {
  in_name = cfg_name;
  scr_clear();
  con_printf("Loading from %s\n", in_name);
  pid_open();
  if (open_failed) prog_exit(1);
  load_mode = 1;
  param_form();
  load_mode = 0;
  pid_close_input();
}

bool param_save_cfg() {
  char cfg_temp[PID_NEW_NAME_SIZE];
  pid_create_new(cfg_temp_base, cfg_temp);
  save_mode = 1;
  scr_clear();
  con_puts("Saving...");
  form_error = 0;
  param_form();
  put_eof_word();
  pid_finish();
  save_mode = 0;
  // A block cut short by a refused value is as bad as a failed write.
  if (pid_output_failed() || form_error || dos_replace(cfg_temp, cfg_name) != 0) {
    dos_delete(cfg_temp);
    con_puts("\nerror writing file");
    alert_wait();
    return false;
  }
  return true;
}

void param_menu() {
  param_edit();
  con_puts("Save to disk also? (Y/N):");
  kbd_prompt();
  uint8_t key = kbd_key;
  kbd_clear();
  if (key == 'Y' || key == 'y') param_save_cfg();
}
