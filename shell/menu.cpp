// The menu engine: a menu is a routine that lists its items, run once to
// show them and once to act on the key.
#include <cstdio>
#include "display/display.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"

// Runs a menu routine twice over shared flags. A head function sets menu_showing, so menu_item
// prints; a select function then takes a key and sets menu_matching, so the same calls test it.
// menu_reject comes after the match pass, when menu_hit is settled.
const char* menu_sep = " : ";
const char* menu_title = "";
int16_t menu_showing, menu_matching, menu_per_line, menu_open, menu_hit;

bool menu_item(char letter, const char* text) {
  if (menu_showing) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "  %c%s%s", letter, menu_sep, text);
    txt_put(buf);
    if (menu_per_line) txt_newline();
    return false;
  }
  if (menu_matching) {
    if (kbd_key == static_cast<uint8_t>(letter)) {
      menu_hit = 1;
      // Cleared before the item's action runs, so a wait inside it needs a fresh key and no later
      // item matches this one.
      kbd_clear();
      return true;
    }
    return false;
  }
  fatal_error();
}

void menu_head() {
  txt_clear();
  con_printf("%s Menu.\n\n", menu_title);
  menu_title = "";
  menu_per_line = 1;
  menu_matching = 0;
  menu_showing = 1;
}

void menu_bar_head() {
  menu_per_line = 0;
  menu_matching = 0;
  menu_showing = 1;
}

namespace {
void begin_match_pass() {
  menu_showing = 0;
  menu_matching = 1;
  if (kbd_key >= 'a' && kbd_key <= 'z') kbd_key = static_cast<uint8_t>(kbd_key - 'a' + 'A');
  // Set before the items run, so that menu_end_item can clear it; an unknown key leaves the menu
  // open.
  menu_open = 1;
  menu_hit = 0;
}
}  // namespace

void menu_select() {
  con_puts("\nSelect Option:");
  kbd_prompt();
  begin_match_pass();
}

void menu_select_quiet() {
  kbd_wait();
  begin_match_pass();
}

void menu_keep_open() { menu_open = 1; }

void menu_end_item() {
  if (menu_item('E', "End")) menu_open = 0;
}

void menu_reject() {
  if (!menu_hit) {
    scr_bell();
    kbd_flush();
  }
}
