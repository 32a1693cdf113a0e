// Program start, the main menu loop and the exit path.
#pragma once
#include <cstdint>

extern char pic_name[10];
extern char pic_ext[5];

int korvitus_main();  // the program; returns only by prog_exit
[[noreturn]] void prog_exit(int16_t code);
void main_menu_items();
