// The zoom box: a rectangle of the screen's shape that the user moves and
// sizes over the picture to choose the view of the next image.
#pragma once
#include <cstdint>

extern int16_t box_cx, box_cy;     // centre column and row
extern int16_t box_hw, box_hh;     // half-width and half-height
extern int16_t box_step;           // pixels moved or resized by the next command
extern char box_last;              // letter of the previous command
extern int16_t box_repeat;         // the previous command came twice in a row
extern int16_t box_left, box_top, box_right, box_bottom;

void box_start();
void box_edges();
void box_limit();
void box_resize();
bool zoom_item(char letter, const char* text);
void zoom_items();

void box_draw();
void box_erase();
void box_commands();
void box_new_view();
void zoom_box();
