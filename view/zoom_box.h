// The zoom box: a rectangle of the screen's shape that the user moves and
// sizes over the picture to choose the view of the next image.
#pragma once
#include <cstdint>

extern int16_t box_cx, box_cy;  // centre column and row
extern int16_t box_hw, box_hh;  // half-width and half-height
extern int16_t box_step;        // pixels moved or resized by the next command
extern char box_last;           // letter of the previous command
extern int16_t box_repeat;      // the previous command came twice in a row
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
// The box's view into x_min, x_max and y_min; false, the view left as it
// was, when a picture file could not hold it.
bool box_new_view();
// Says on the bar that the box is too small for a view a file can hold.
void box_too_deep();
void zoom_box();
