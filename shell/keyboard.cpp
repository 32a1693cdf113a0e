// The keyboard layer: one pending-key byte, filled by a non-waiting,
// non-echoing console query and cleared only when a key is used.
#include "display/display.h"
#include "machine/crt.h"
#include "machine/dos_console.h"
#include "shell/shell.h"

uint8_t kbd_key;

void kbd_poll() {
  if (kbd_key) return;
  int k = dos_key_query();
  // A code of 0 cannot be pending (0 means none): an extended key's prefix
  // is dropped and its scan code arrives on the next query.
  kbd_key = k > 0 ? static_cast<uint8_t>(k) : 0;
}

void kbd_wait() {
  while (!kbd_key) kbd_poll();
}

void kbd_clear() { kbd_key = 0; }

void kbd_flush() {
  do {
    kbd_clear();
    kbd_poll();
  } while (kbd_key);
}

void kbd_wait_clear() {
  kbd_wait();
  kbd_clear();
}

void kbd_prompt() {
  scr_cursor_on();
  kbd_wait();
  con_putc(static_cast<char>(kbd_key));
  scr_cursor_off();
}

void kbd_beep_wait() {
  do {
    scr_bell();
    for (int i = 0; i < 500 && !kbd_key; ++i) kbd_poll();
  } while (!kbd_key);
}
