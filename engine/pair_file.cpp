// Writing whole pair lists to the picture data file and reading them back,
// for resuming an interrupted image.
#include "engine/pair_store.h"

#include "files/pid_file.h"

void pair_write() {
  const int16_t e = pe_cursor;
  put_control(-1);
  put_x(pe_x1[e]);
  put_y(pe_y1[e]);
  put_value(pe_l1[e]);
  put_x(pe_x2[e]);
  put_y(pe_y2[e]);
  put_value(pe_l2[e]);
}

void list_write() {
  // Ascending order rotated so that the finger comes last: reading the
  // list back in sorted order then leaves the finger where it was.
  const int16_t finger = pe_cursor;
  if (finger != 0) {
    for (pe_cursor = pe_next[finger]; pe_cursor != 0; pe_cursor = pe_next[pe_cursor])
      pair_write();
    pe_cursor = finger;
    list_first();
    for (;;) {
      pair_write();
      if (pe_cursor == finger) break;
      pe_cursor = pe_next[pe_cursor];
    }
  }
  pe_cursor = finger;
  put_control(0);
}

void list_read() {
  pe_cursor = 0;
  while (get_control() != 0) {
    pair_alloc();
    const int16_t e = pe_cur;
    pe_x1[e] = get_x();
    pe_y1[e] = get_y();
    pe_l1[e] = get_value();
    pe_x2[e] = get_x();
    pe_y2[e] = get_y();
    pe_l2[e] = get_value();
    list_insert();  // a duplicate in a file stays a fatal stop
  }
}
