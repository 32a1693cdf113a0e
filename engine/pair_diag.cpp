// Two diagnostics of the pair store: a listing of every list and a count
// of elements that sit on no list. Nothing in the program calls them.
#include "engine/pair_store.h"

#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"

static int16_t in_blocks(int16_t v) { return static_cast<int16_t>(v >> block_shift); }

static void dump_list(const char* label, int16_t finger) {
  con_printf("%s\n", label);
  pe_cursor = finger;
  list_first();
  for (int16_t e = pe_cursor; e != 0; e = pe_next[e])
    con_printf("%s%d(%d %d:%d %d %d,%d %d %d)----\n", e == finger ? " *" : "  ", e, pe_prev[e],
               pe_next[e], in_blocks(pe_x2[e]), in_blocks(pe_y2[e]), pe_l2[e], in_blocks(pe_x1[e]),
               in_blocks(pe_y1[e]), pe_l1[e]);
}

void list_dump() {
  const int16_t cursor = pe_cursor, below = pe_below;
  dump_list("oldopl:", oldopl);
  dump_list("ucopl:", ucopl);
  dump_list("oplt:", oplt);
  dump_list("opl:", opl);
  dump_list("fpl:", fpl);
  dump_list("apl:", apl);
  con_puts("PLFREE:\n");
  for (int16_t e = PLFREE; e != 0; e = pe_next[e])
    con_printf("  %d(%d %d:%d %d %d,%d %d %d)----\n", e, pe_prev[e], pe_next[e], in_blocks(pe_x2[e]),
               in_blocks(pe_y2[e]), pe_l2[e], in_blocks(pe_x1[e]), in_blocks(pe_y1[e]), pe_l1[e]);
  pe_cursor = cursor;
  pe_below = below;
  kbd_wait_clear();
}

static int count_list(int16_t finger) {
  int n = 0;
  pe_cursor = finger;
  list_first();
  for (int16_t e = pe_cursor; e != 0; e = pe_next[e]) ++n;
  return n;
}

void list_audit(char tag) {
  const int16_t cursor = pe_cursor, below = pe_below;
  con_printf("*%c", tag);
  int left = pe_top - 1;
  for (int16_t e = PLFREE; e != 0; e = pe_next[e]) --left;
  const int16_t fingers[] = {oldopl, ucopl, oplt, fpl, apl, opl};
  for (int16_t finger : fingers) left -= count_list(finger);
  pe_cursor = cursor;
  pe_below = below;
  if (left != 0) {
    con_printf("%d lost nodes", left);
    fatal_error();
  }
}
