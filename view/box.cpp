// Box arithmetic: the step rule of the zoom commands and the limits that
// keep the box on the screen and in the screen's shape.
#include "view/zoom_box.h"

#include "display/display.h"
#include "shell/shell.h"

int16_t box_cx, box_cy;
int16_t box_hw, box_hh;
int16_t box_step;
char box_last;
int16_t box_repeat;
int16_t box_left, box_top, box_right, box_bottom;

// The middle fifth of the screen. box_repeat is left alone: the first
// command always clears it, since box_last starts at 0.
void box_start() {
  box_cx = scr_width() >> 1;
  box_cy = scr_height() >> 1;
  box_hw = box_cx / 5;
  box_hh = box_cy / 5;
  box_step = box_cx + 1;
  box_last = 0;
  box_edges();
}

void box_edges() {
  box_left = box_cx - box_hw;
  box_right = box_cx + box_hw - 1;
  box_top = box_cy - box_hh;
  box_bottom = box_cy + box_hh - 1;
}

void box_limit() {
  int16_t w = scr_width(), h = scr_height();
  if ((h >> 1) < box_hh || (w >> 1) < box_hw) {
    box_cx = w >> 1;
    box_cy = h >> 1;
    box_hw = w >> 1;
    box_hh = h >> 1;
    box_repeat = 0;
    box_edges();
    return;
  }
  // Too small, judged on the shorter side; the other follows the shape.
  if (w > h) {
    if (box_hh < 2) {
      box_hh = 2;
      box_hw = static_cast<int16_t>(static_cast<double>(w) / static_cast<double>(h) * 2);
      box_repeat = 0;
    }
  } else if (box_hw < 2) {
    box_hw = 2;
    box_hh = static_cast<int16_t>(static_cast<double>(h) / static_cast<double>(w) * 2);
    box_repeat = 0;
  }
  if (box_cy - box_hh < 0) {
    box_cy = box_hh;
    box_repeat = 0;
  }
  if (box_cy + box_hh > h) {
    box_cy = h - box_hh;
    box_repeat = 0;
  }
  if (box_cx - box_hw < 0) {
    box_cx = box_hw;
    box_repeat = 0;
  }
  if (box_cx + box_hw > w) {
    box_cx = w - box_hw;
    box_repeat = 0;
  }
  box_edges();
}

// The half-height follows the half-width in the screen's proportions.
void box_resize() {
  box_hh = static_cast<int16_t>(static_cast<double>(scr_height()) / static_cast<double>(scr_width()) * box_hw);
  box_limit();
}

// A change of command halves the step (rounding up), the second press
// keeps it, every further press doubles it. A run of one command doubles
// only while the box moves freely, and box_limit ends the run, so the step
// stays below the screen's width; the cap there only makes sure of it.
bool zoom_item(char letter, const char* text) {
  if (!menu_item(letter, text)) return false;
  if (letter != box_last) {
    box_step = (box_step + 1) >> 1;
    box_last = letter;
    box_repeat = 0;
  } else if (box_repeat) {
    int16_t cap = scr_width();
    box_step = box_step > (cap >> 1) ? cap : box_step * 2;
  } else {
    box_repeat = 1;
  }
  return true;
}

void zoom_items() {
  menu_sep = "-";
  if (zoom_item('U', "Up")) {
    box_cy -= box_step;
    box_limit();
  }
  if (zoom_item('D', "Down")) {
    box_cy += box_step;
    box_limit();
  }
  if (zoom_item('L', "Left")) {
    box_cx -= box_step;
    box_limit();
  }
  if (zoom_item('R', "Right")) {
    box_cx += box_step;
    box_limit();
  }
  if (zoom_item('I', "In")) {
    box_hw -= box_step;
    box_resize();
  }
  if (zoom_item('O', "Out")) {
    box_hw += box_step;
    box_resize();
  }
  menu_end_item();
}
