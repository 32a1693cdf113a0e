// DOS console services: every byte goes to the transcript and then to the
// console device; keys come from the front end.
#include "machine/dos_console.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"

void dos_write_char(uint8_t ch) {
  machine_active = true;
  if (frontend && frontend->console_byte) frontend->console_byte(ch);
  if (console_device) console_device(ch);
}

void dos_direct_out(uint8_t ch) { dos_write_char(ch); }

int dos_key_query() {
  ++machine_stats.queries;
  return frontend ? frontend->key_query() : -1;
}

uint8_t dos_key_wait() {
  ++machine_stats.waits;
  return static_cast<uint8_t>(frontend->key_wait());
}

int dos_line_input(char* buf, int max) {
  int len = 0;
  for (;;) {
    uint8_t k = dos_key_wait();
    if (k == 13) {
      dos_write_char(13);
      break;
    }
    if (k == 0) {  // an extended key: its scan code follows, and neither edits the line
      dos_key_wait();
      continue;
    }
    if (k == 8) {
      if (len > 0) {
        --len;
        dos_write_char(8);
        dos_write_char(' ');
        dos_write_char(8);
      }
      continue;
    }
    if (k == 10) continue;
    if (len >= max) {
      dos_write_char(7);
      continue;
    }
    buf[len++] = static_cast<char>(k);
    dos_write_char(k);
  }
  buf[len] = 0;
  return len;
}
