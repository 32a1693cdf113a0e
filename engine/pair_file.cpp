// Writing whole pair lists to the picture data file and reading them back,
// for resuming an interrupted image.
#include "engine/pair_store.h"

#include <string_view>

#include "engine/pair_internal.h"
#include "files/pid_file.h"

// The list of each name, for the file's order of the names.
static constexpr pair_list list_named(std::string_view name) {
  const struct {
    std::string_view name;
    pair_list list;
  } lists[] = {{"oldopl", &pair_state::oldopl}, {"ucopl", &pair_state::ucopl}, {"oplt", &pair_state::oplt},
               {"opl", &pair_state::opl},       {"fpl", &pair_state::fpl},     {"apl", &pair_state::apl}};
  for (const auto& l : lists)
    if (l.name == name) return l.list;
  return nullptr;
}

constexpr pair_list PAIR_LISTS_IN_FILE[PID_LISTS] = {list_named(pid_list_names[0]), list_named(pid_list_names[1]),
                                                     list_named(pid_list_names[2]), list_named(pid_list_names[3]),
                                                     list_named(pid_list_names[4]), list_named(pid_list_names[5])};
static_assert(
    [] {
      for (pair_list l : PAIR_LISTS_IN_FILE)
        if (!l) return false;
      return true;
    }(),
    "every name is one of the store's lists");

void pair_write() {
  const int16_t e = pairs.pe_cursor;
  put_control(-1);
  put_x(pairs.pe_x1[e]);
  put_y(pairs.pe_y1[e]);
  put_value(pairs.pe_l1[e]);
  put_x(pairs.pe_x2[e]);
  put_y(pairs.pe_y2[e]);
  put_value(pairs.pe_l2[e]);
}

void list_write() {
  // Ascending order rotated so that the finger comes last: reading the
  // list back in sorted order then leaves the finger where it was.
  const int16_t finger = pairs.pe_cursor;
  if (finger != 0) {
    for (pairs.pe_cursor = pairs.pe_next[finger]; pairs.pe_cursor != 0;
         pairs.pe_cursor = pairs.pe_next[pairs.pe_cursor])
      pair_write();
    pairs.pe_cursor = finger;
    list_first();
    for (;;) {
      pair_write();
      if (pairs.pe_cursor == finger) break;
      pairs.pe_cursor = pairs.pe_next[pairs.pe_cursor];
    }
  }
  pairs.pe_cursor = finger;
  put_control(0);
}

void list_read() {
  pairs.pe_cursor = 0;
  int16_t first = 0;  // the smallest element read so far
  while (get_control() != 0) {
    pair_alloc();
    const int16_t e = pairs.pe_cur;
    pairs.pe_x1[e] = get_x();
    pairs.pe_y1[e] = get_y();
    pairs.pe_l1[e] = get_value();
    pairs.pe_x2[e] = get_x();
    pairs.pe_y2[e] = get_y();
    pairs.pe_l2[e] = get_value();
    if (first != 0 && pair_key_word(e) < pairs.pe_key[first]) {
      // Where a list written rotated starts again from its smallest
      // element: linked in front at once, with the registers the walk
      // down to it would leave.
      pairs.pe_cursor = pairs.pe_found = first;
      pairs.pe_below = 0;
      pairs.pe_cmp = -1;
      list_link();
    } else {
      list_insert();  // a duplicate in a file stays a fatal stop
    }
    if (first == 0 || pairs.pe_prev[e] == 0) first = e;
  }
}
