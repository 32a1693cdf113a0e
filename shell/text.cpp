// Text placement: a running column for menu and form text, wrapping before
// a text would reach the screen's text width.
#include <cstring>
#include "display/display.h"
#include "machine/crt.h"
#include "shell/shell.h"

int16_t txt_col;

void txt_newline() {
  txt_col = 0;
  con_putc('\n');
}

void txt_put(const char* text) {
  int16_t n = static_cast<int16_t>(std::strlen(text));
  txt_col = static_cast<int16_t>(txt_col + n);
  if (txt_col >= scr_text_cols()) {
    txt_newline();
    txt_col = n;
  }
  con_puts(text);
}

void txt_locate(int16_t row, int16_t col) {
  txt_col = col;
  scr_locate(row, col);
}

void txt_clear() {
  txt_col = 0;
  scr_clear();
}

void txt_upper(char* text) {
  for (; *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}
