// Two diagnostics of the pair store: a listing of every list and a count
// of elements that sit on no list. Nothing in the program calls them.
#include "engine/pair_store.h"

#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"

// The shift rounds towards minus infinity: with block_shift 3, 40 gives 5 and -1 gives -1.
static int16_t in_blocks(int16_t v) { return static_cast<int16_t>(v >> block_shift); }

// An empty list prints its label alone. The walk goes through list_first_of, which overwrites
// pe_cursor and pe_below, so the caller has to save both.
static void dump_list(const char* label, int16_t finger) {
  con_printf("%s\n", label);
  for (int16_t e = list_first_of(finger); e != 0; e = pairs.pe_next[e])
    con_printf("%s%d(%d %d:%d %d %d,%d %d %d)----\n", e == finger ? " *" : "  ", e, pairs.pe_prev[e], pairs.pe_next[e],
               in_blocks(pairs.pe_x2[e]), in_blocks(pairs.pe_y2[e]), pairs.pe_l2[e], in_blocks(pairs.pe_x1[e]),
               in_blocks(pairs.pe_y1[e]), pairs.pe_l1[e]);
}

void list_dump() {
  const int16_t cursor = pairs.pe_cursor, below = pairs.pe_below;
  dump_list("oldopl:", pairs.oldopl);
  dump_list("ucopl:", pairs.ucopl);
  dump_list("oplt:", pairs.oplt);
  dump_list("opl:", pairs.opl);
  dump_list("fpl:", pairs.fpl);
  dump_list("apl:", pairs.apl);
  con_puts("PLFREE:\n");
  // Released elements are chained through pe_next alone, so the walk starts at the top of the
  // stack; the pe_prev printed here is left over from earlier use.
  for (int16_t e = pairs.PLFREE; e != 0; e = pairs.pe_next[e])
    con_printf("  %d(%d %d:%d %d %d,%d %d %d)----\n", e, pairs.pe_prev[e], pairs.pe_next[e], in_blocks(pairs.pe_x2[e]),
               in_blocks(pairs.pe_y2[e]), pairs.pe_l2[e], in_blocks(pairs.pe_x1[e]), in_blocks(pairs.pe_y1[e]),
               pairs.pe_l1[e]);
  pairs.pe_cursor = cursor;
  pairs.pe_below = below;
  kbd_wait_clear();
}

void list_audit(char tag) {
  const int16_t cursor = pairs.pe_cursor, below = pairs.pe_below;
  con_printf("*%c", tag);
  // Element 0 is never allocated: with pe_top 11, ten elements were handed out, and 3 free plus 7
  // listed leave 0.
  int left = pairs.pe_top - 1;
  for (int16_t e = pairs.PLFREE; e != 0; e = pairs.pe_next[e]) --left;
  for (pair_list list : PAIR_LISTS_IN_FILE) left -= list_count(pairs.*list);
  pairs.pe_cursor = cursor;
  pairs.pe_below = below;
  // Above 0, elements are neither free nor listed, which includes one still held only in pe_cur;
  // below 0, some were counted twice.
  if (left != 0) {
    con_printf("%d lost nodes", left);
    fatal_error();
  }
}
