// The program shell: keyboard layer, menu engine, text placement.
#pragma once
#include <cstdint>

// Keyboard.
extern uint8_t kbd_key;   // the pending key, 0 = none
void kbd_poll();
void kbd_wait();
void kbd_clear();
void kbd_flush();
void kbd_wait_clear();
void kbd_prompt();
void kbd_beep_wait();

// Menu engine.
extern const char* menu_sep;
extern const char* menu_title;
extern int16_t menu_showing, menu_matching, menu_per_line, menu_open, menu_hit;
bool menu_item(char letter, const char* text);
void menu_head();
void menu_bar_head();
void menu_select();
void menu_select_quiet();
void menu_keep_open();
void menu_end_item();
void menu_reject();

// Text placement.
extern int16_t txt_col;
void txt_newline();
void txt_put(const char* text);
void txt_locate(int16_t row, int16_t col);
void txt_clear();
void txt_upper(char* text);
