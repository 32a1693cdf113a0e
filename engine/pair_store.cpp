// The pair-element store: a fixed pool of pair elements in parallel arrays,
// a free list, and sorted doubly linked lists remembered by a finger word.
#include "engine/pair_store.h"

#include "machine/crt.h"
#include "shell/messages.h"

int16_t pe_prev[PAIR_POOL_SIZE], pe_next[PAIR_POOL_SIZE];
int16_t pe_x1[PAIR_POOL_SIZE], pe_y1[PAIR_POOL_SIZE], pe_l1[PAIR_POOL_SIZE];
int16_t pe_x2[PAIR_POOL_SIZE], pe_y2[PAIR_POOL_SIZE], pe_l2[PAIR_POOL_SIZE];
int16_t pe_cur, pe_cursor, pe_below, pe_cmp_a, pe_cmp_b, pe_cmp, pe_found, pe_top;
int16_t PLFREE;
int16_t oldopl, ucopl, oplt, opl, fpl, apl;

// The key (y1, x1, y2, x2) of a against b, as 16-bit differences.
static inline int16_t key_diff(int16_t a, int16_t b) {
  int16_t d = static_cast<int16_t>(pe_y1[a] - pe_y1[b]);
  if (d == 0) d = static_cast<int16_t>(pe_x1[a] - pe_x1[b]);
  if (d == 0) d = static_cast<int16_t>(pe_y2[a] - pe_y2[b]);
  if (d == 0) d = static_cast<int16_t>(pe_x2[a] - pe_x2[b]);
  return d;
}

void pair_pool_reset() {
  pe_top = 1;
  PLFREE = 0;
}

void pair_alloc() {
  if (PLFREE == 0) {
    if (pe_top >= PAIR_POOL_SIZE) {
      con_puts("PAIR ELEMENTS EXHAUSTED");
      fatal_error();
    }
    pe_next[pe_top] = 0;
    PLFREE = pe_top;
    ++pe_top;
  }
  pe_cur = PLFREE;
  PLFREE = pe_next[pe_cur];
}

void pair_release(int16_t e) {
  pe_next[e] = PLFREE;
  PLFREE = e;
}

void pair_compare() { pe_cmp = key_diff(pe_cmp_a, pe_cmp_b); }

void list_seek() {
  const int16_t e = pe_cur;
  int16_t c = pe_cursor;
  int16_t n = c != 0 ? pe_prev[c] : 0;
  if (c != 0) {
    if (key_diff(c, e) >= 0) {
      while (n != 0 && key_diff(e, n) <= 0) {
        c = n;
        n = pe_prev[c];
      }
    } else {
      do {
        n = c;
        c = pe_next[c];
      } while (c != 0 && key_diff(e, c) > 0);
    }
  }
  pe_cursor = c;
  pe_below = n;
  pe_found = c != 0 ? c : n;
}

void list_find() {
  list_seek();
  pe_cmp = pe_cursor == 0 ? 1 : key_diff(pe_cur, pe_cursor);
}

void list_insert() {
  list_find();
  if (pe_cmp != 0) {
    list_link();
    return;
  }
  con_puts("inserting duplicate");
  fatal_error();
}

void list_link() {
  const int16_t e = pe_cur, c = pe_cursor, n = pe_below;
  pe_next[e] = c;
  pe_prev[e] = n;
  if (c != 0) pe_prev[c] = e;
  if (n != 0) pe_next[n] = e;
  pe_cursor = e;
}

void list_below() { pe_below = pe_cursor != 0 ? pe_prev[pe_cursor] : 0; }

void list_first() {
  int16_t c = pe_cursor;
  if (c != 0)
    while (pe_prev[c] != 0) c = pe_prev[c];
  pe_cursor = c;
  pe_below = 0;
}

void list_unlink() {
  const int16_t c = pe_cursor, n = pe_prev[c];
  pe_cur = c;
  int16_t next = pe_next[c];
  if (next != 0) pe_prev[next] = n;
  if (n != 0) pe_next[n] = next;
  if (next == 0) next = n;
  pe_cursor = next;
}

void list_remove() {
  const int16_t keep = pe_cur;
  list_unlink();
  pair_release(pe_cur);
  pe_cur = keep;
}

void list_cancel() {
  list_find();
  if (pe_cmp != 0) return;
  list_remove();
  pair_release(pe_cur);
  pe_cur = 0;
}

void list_free_all() {
  while (pe_cursor != 0) {
    list_below();
    list_remove();
  }
}

void pair_clone() {
  pair_alloc();
  const int16_t s = pe_cmp_a, d = pe_cur;
  pe_x1[d] = pe_x1[s];
  pe_y1[d] = pe_y1[s];
  pe_l1[d] = pe_l1[s];
  pe_x2[d] = pe_x2[s];
  pe_y2[d] = pe_y2[s];
  pe_l2[d] = pe_l2[s];
}

void pair_fill(int16_t x1, int16_t y1, int16_t l1, int16_t x2, int16_t y2, int16_t l2) {
  const int16_t e = pe_cur;
  pe_x1[e] = x1;
  pe_y1[e] = y1;
  pe_l1[e] = l1;
  pe_x2[e] = x2;
  pe_y2[e] = y2;
  pe_l2[e] = l2;
}

void pair_swap_ends() {
  const int16_t e = pe_cur;
  const int16_t x = pe_x1[e], y = pe_y1[e], l = pe_l1[e];
  pe_x1[e] = pe_x2[e];
  pe_y1[e] = pe_y2[e];
  pe_l1[e] = pe_l2[e];
  pe_x2[e] = x;
  pe_y2[e] = y;
  pe_l2[e] = l;
}
