// The program shell: keyboard layer, menu engine, text placement.
#pragma once
#include <cstdint>

// Keyboard: one pending-key byte, filled by a non-waiting console query and
// cleared only when a key is used.
extern uint8_t kbd_key;  // the pending key, 0 = none
// Asks the console for a key unless one is pending. Sets kbd_key.
void kbd_poll();
// Polls until a key is pending. Sets kbd_key.
void kbd_wait();
// Sets kbd_key to 0.
void kbd_clear();
// Drops the pending key and every key typed ahead. Sets kbd_key to 0.
void kbd_flush();
// Waits for a key and drops it. Sets kbd_key to 0.
void kbd_wait_clear();
// Shows the cursor, waits for a key and echoes it; the key stays pending.
void kbd_prompt();
// Beeps every 500 polls until a key is pending; the key stays pending.
void kbd_beep_wait();

// Menu engine: a menu is a routine that lists its items with menu_item,
// run once to show them (the display pass) and once to match the pending
// key (the match pass).
extern const char* menu_sep;    // between an item's letter and its text
extern const char* menu_title;  // the title of the next menu_head, used once
extern int16_t menu_showing, menu_matching, menu_per_line, menu_open, menu_hit;
// In the display pass prints the item and returns false; in the match pass
// returns true when kbd_key is the letter, and then clears kbd_key and sets
// menu_hit. Outside both passes it is the fatal stop.
bool menu_item(char letter, const char* text);
// Clears the screen and starts the display pass of a titled menu, an item
// a line. Reads and clears menu_title; sets menu_per_line, menu_matching,
// menu_showing.
void menu_head();
// Starts the display pass of a menu on one line. Sets menu_per_line,
// menu_matching, menu_showing.
void menu_bar_head();
// Asks for an option, waits for a key and starts the match pass. Sets
// kbd_key (a letter upper-cased), menu_showing, menu_matching, menu_open,
// menu_hit.
void menu_select();
// menu_select without the prompt: a key already pending is taken at once.
void menu_select_quiet();
// Sets menu_open again after a nested menu's End cleared it.
void menu_keep_open();
// The End item: clears menu_open when chosen.
void menu_end_item();
// When no item took the key (menu_hit 0): the bell, and every key typed
// ahead dropped.
void menu_reject();

// Text placement: a running column for menu and form text.
extern int16_t txt_col;
// Starts a new line. Sets txt_col to 0.
void txt_newline();
// Prints text, on a new line when it would reach the screen's text width.
// Reads and sets txt_col.
void txt_put(const char* text);
// Moves the text cursor. Sets txt_col.
void txt_locate(int16_t row, int16_t col);
// Clears the screen. Sets txt_col to 0.
void txt_clear();
// Upper-cases the letters a to z of text in place.
void txt_upper(char* text);
