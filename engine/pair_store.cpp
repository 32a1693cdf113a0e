// The pair-element store: a fixed pool of pair elements in parallel arrays,
// a free list, and sorted doubly linked lists remembered by a finger word.
#include "engine/pair_store.h"

#include "engine/pair_internal.h"
#include "machine/crt.h"
#include "shell/messages.h"

pair_state pairs;

void pair_pool_reset() {
  pairs.pe_top = 1;
  pairs.PLFREE = 0;
  for (int16_t& root : pairs.tree_root) root = 0;
}

void pair_alloc() {
  if (pairs.PLFREE == 0) {
    if (pairs.pe_top >= PAIR_POOL_SIZE) {
      con_puts("PAIR ELEMENTS EXHAUSTED");
      fatal_error();
    }
    pairs.pe_next[pairs.pe_top] = 0;
    pairs.pe_tree[pairs.pe_top] = 0;
    pairs.PLFREE = pairs.pe_top;
    ++pairs.pe_top;
  }
  pairs.pe_cur = pairs.PLFREE;
  pairs.PLFREE = pairs.pe_next[pairs.pe_cur];
}

void pair_release(int16_t e) {
  pairs.pe_next[e] = pairs.PLFREE;
  pairs.PLFREE = e;
}

void pair_compare() { pairs.pe_cmp = pair_key_diff(pairs.pe_cmp_a, pairs.pe_cmp_b); }

namespace {

// list_seek; sets cmp to 0 for pe_cur's twin at pe_cursor, -1 for another
// element there and 1 past the end: by the words, which a difference of
// the fields would compare again.
void seek(int16_t& cmp) {
  const int16_t e = pairs.pe_cur;
  const uint64_t k = pairs.pe_key[e] = pair_key_word(e);
  int16_t c = pairs.pe_cursor;
  int16_t n = c != 0 ? pairs.pe_prev[c] : 0;
  if (c != 0 && pairs.pe_tree[c] != 0) {
    // The same place as the walk finds, wherever the finger is.
    const int16_t tree = pairs.pe_tree[c];
    c = pair_index_seek(tree, e);
    n = c != 0 ? pairs.pe_prev[c] : pair_index_last(tree);
  } else if (c != 0) {
    int walked = 0;
    if (pairs.pe_key[c] >= k) {
      while (n != 0 && pairs.pe_key[n] >= k) {
        c = n;
        n = pairs.pe_prev[c];
        ++walked;
      }
    } else {
      do {
        n = c;
        c = pairs.pe_next[c];
        ++walked;
      } while (c != 0 && pairs.pe_key[c] < k);
    }
    if (walked > PAIR_LONG_WALK) pair_index_list(c != 0 ? c : n);
  }
  pairs.pe_cursor = c;
  pairs.pe_below = n;
  pairs.pe_found = c != 0 ? c : n;
  cmp = c == 0 ? 1 : static_cast<int16_t>(-(pairs.pe_key[c] != k));
}

}  // namespace

void list_seek() {
  int16_t cmp;
  seek(cmp);
}

void list_find() { seek(pairs.pe_cmp); }

void list_insert() {
  list_find();
  if (pairs.pe_cmp != 0) {
    list_link();
    return;
  }
  con_puts("inserting duplicate");
  fatal_error();
}

void list_link() {
  const int16_t e = pairs.pe_cur, c = pairs.pe_cursor, n = pairs.pe_below;
  pairs.pe_key[e] = pair_key_word(e);
  pairs.pe_next[e] = c;
  pairs.pe_prev[e] = n;
  if (c != 0) pairs.pe_prev[c] = e;
  if (n != 0) pairs.pe_next[n] = e;
  const int16_t tree = c != 0 ? pairs.pe_tree[c] : n != 0 ? pairs.pe_tree[n] : 0;
  if (tree != 0)
    pair_index_add(e, tree);
  else
    pairs.pe_tree[e] = 0;
  pairs.pe_cursor = e;
}

void list_below() { pairs.pe_below = pairs.pe_cursor != 0 ? pairs.pe_prev[pairs.pe_cursor] : 0; }

void list_first() {
  int16_t c = pairs.pe_cursor;
  if (c != 0 && pairs.pe_tree[c] != 0) {
    c = pair_index_first(pairs.pe_tree[c]);
  } else if (c != 0) {
    // A long walk here gives no index: the finger then sits on the first
    // element, and the next list_first has no way to go. An index kept up
    // for it would cost every seek and every link of an image's lists.
    while (pairs.pe_prev[c] != 0) c = pairs.pe_prev[c];
  }
  pairs.pe_cursor = c;
  pairs.pe_below = 0;
}

int16_t list_first_of(int16_t finger) {
  pairs.pe_cursor = finger;
  list_first();
  return pairs.pe_cursor;
}

int list_count(int16_t finger) {
  int n = 0;
  for (int16_t e = list_first_of(finger); e != 0; e = pairs.pe_next[e]) ++n;
  return n;
}

void list_unlink() {
  const int16_t c = pairs.pe_cursor, n = pairs.pe_prev[c];
  if (pairs.pe_tree[c] != 0) pair_index_drop(c);
  pairs.pe_cur = c;
  int16_t next = pairs.pe_next[c];
  if (next != 0) pairs.pe_prev[next] = n;
  if (n != 0) pairs.pe_next[n] = next;
  if (next == 0) next = n;
  pairs.pe_cursor = next;
}

void list_remove() {
  const int16_t keep = pairs.pe_cur;
  list_unlink();
  pair_release(pairs.pe_cur);
  pairs.pe_cur = keep;
}

void list_cancel() {
  list_find();
  if (pairs.pe_cmp != 0) return;
  list_remove();
  pair_release(pairs.pe_cur);
  pairs.pe_cur = 0;
}

void list_free_all() {
  while (pairs.pe_cursor != 0) {
    list_below();
    list_remove();
  }
}

void pair_clone() {
  pair_alloc();
  const int16_t s = pairs.pe_cmp_a, d = pairs.pe_cur;
  pairs.pe_x1[d] = pairs.pe_x1[s];
  pairs.pe_y1[d] = pairs.pe_y1[s];
  pairs.pe_l1[d] = pairs.pe_l1[s];
  pairs.pe_x2[d] = pairs.pe_x2[s];
  pairs.pe_y2[d] = pairs.pe_y2[s];
  pairs.pe_l2[d] = pairs.pe_l2[s];
}

void pair_fill(int16_t x1, int16_t y1, int16_t l1, int16_t x2, int16_t y2, int16_t l2) {
  const int16_t e = pairs.pe_cur;
  pairs.pe_x1[e] = x1;
  pairs.pe_y1[e] = y1;
  pairs.pe_l1[e] = l1;
  pairs.pe_x2[e] = x2;
  pairs.pe_y2[e] = y2;
  pairs.pe_l2[e] = l2;
}

void pair_swap_ends() {
  const int16_t e = pairs.pe_cur;
  const int16_t x = pairs.pe_x1[e], y = pairs.pe_y1[e], l = pairs.pe_l1[e];
  pairs.pe_x1[e] = pairs.pe_x2[e];
  pairs.pe_y1[e] = pairs.pe_y2[e];
  pairs.pe_l1[e] = pairs.pe_l2[e];
  pairs.pe_x2[e] = x;
  pairs.pe_y2[e] = y;
  pairs.pe_l2[e] = l;
}
