// The menu bar region, (0, 0)-(W - 1, 19), whatever the configuration's
// menu bar height says.
#include "view/menu_bar.h"

#include "display/display.h"
#include "shell/messages.h"

uint8_t* bar_buf;

void bar_buf_alloc() {
  uint16_t size = scr_rect_size(0, 0, scr_width() - 1, bar_last_row);
  bar_buf = static_cast<uint8_t*>(alloc_or_die(size));
}

void bar_save() { scr_save_rect(bar_buf, 0, 0, scr_width() - 1, bar_last_row); }

void bar_restore() { scr_restore_rect(bar_buf, 0, 0, scr_width() - 1, bar_last_row); }

// Blank rows with a line in the highest colour under them.
void bar_clear() {
  int16_t right = scr_width() - 1;
  scr_fill_rect(0, 0, right, bar_last_row - 1, 0);
  scr_fill_rect(0, bar_last_row, right, bar_last_row, scr_colors() - 1);
}
