// The alert, the fatal stop and the allocation that stops the program when
// memory runs out.
#include "shell/messages.h"
#include <cstdlib>
#include "display/display.h"
#include "machine/crt.h"
#include "shell/program.h"
#include "shell/shell.h"

void any_key_wait() {
  con_puts("\nTYPE ANY KEY TO CONTINUE:");
  kbd_wait_clear();
}

void alert_wait() {
  scr_bell();
  any_key_wait();
}

void fatal_error() {
  con_puts("\nFATAL ERROR - ");
  alert_wait();
  prog_exit(1);
}

void* alloc_or_die(uint16_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) {
    con_puts("\nmemory shortage");
    fatal_error();
  }
  return p;
}
