// The ordered index of a long list: an AVL tree through pe_left and
// pe_right, in the list's key order. A list whose elements lie far from
// where the tracer works (a file can bring tens of thousands of them) would
// otherwise cost a walk past them at every seek; the index makes each seek
// a few steps, and the lists themselves, their fingers and every result
// stay exactly as without it.
#include "engine/pair_internal.h"

namespace {

int8_t height(int16_t t) { return t != 0 ? pairs.pe_height[t] : static_cast<int8_t>(0); }

void fix_height(int16_t t) {
  const int8_t l = height(pairs.pe_left[t]), r = height(pairs.pe_right[t]);
  pairs.pe_height[t] = static_cast<int8_t>((l > r ? l : r) + 1);
}

int16_t rotate_right(int16_t t) {
  const int16_t l = pairs.pe_left[t];
  pairs.pe_left[t] = pairs.pe_right[l];
  pairs.pe_right[l] = t;
  fix_height(t);
  fix_height(l);
  return l;
}

int16_t rotate_left(int16_t t) {
  const int16_t r = pairs.pe_right[t];
  pairs.pe_right[t] = pairs.pe_left[r];
  pairs.pe_left[r] = t;
  fix_height(t);
  fix_height(r);
  return r;
}

int16_t balance(int16_t t) {
  fix_height(t);
  const int lean = height(pairs.pe_left[t]) - height(pairs.pe_right[t]);
  if (lean > 1) {
    const int16_t l = pairs.pe_left[t];
    if (height(pairs.pe_left[l]) < height(pairs.pe_right[l])) pairs.pe_left[t] = rotate_left(l);
    return rotate_right(t);
  }
  if (lean < -1) {
    const int16_t r = pairs.pe_right[t];
    if (height(pairs.pe_right[r]) < height(pairs.pe_left[r])) pairs.pe_right[t] = rotate_right(r);
    return rotate_left(t);
  }
  return t;
}

int16_t insert(int16_t t, int16_t e) {
  if (t == 0) {
    pairs.pe_left[e] = pairs.pe_right[e] = 0;
    pairs.pe_height[e] = 1;
    return e;
  }
  if (pairs.pe_key[e] < pairs.pe_key[t])
    pairs.pe_left[t] = insert(pairs.pe_left[t], e);
  else
    pairs.pe_right[t] = insert(pairs.pe_right[t], e);
  return balance(t);
}

int16_t take_smallest(int16_t t, int16_t& smallest) {
  if (pairs.pe_left[t] == 0) {
    smallest = t;
    return pairs.pe_right[t];
  }
  pairs.pe_left[t] = take_smallest(pairs.pe_left[t], smallest);
  return balance(t);
}

// Keys are unique within a list, so the node is found by its key.
int16_t erase(int16_t t, int16_t e) {
  if (t == 0) return 0;
  if (t == e) {
    const int16_t l = pairs.pe_left[t], r = pairs.pe_right[t];
    if (r == 0) return l;
    int16_t m = 0;
    const int16_t rest = take_smallest(r, m);
    pairs.pe_left[m] = l;
    pairs.pe_right[m] = rest;
    return balance(m);
  }
  if (pairs.pe_key[e] < pairs.pe_key[t])
    pairs.pe_left[t] = erase(pairs.pe_left[t], e);
  else
    pairs.pe_right[t] = erase(pairs.pe_right[t], e);
  return balance(t);
}

// A balanced tree of the elements in order[lo, hi).
int16_t build(const int16_t* order, int lo, int hi) {
  if (lo >= hi) return 0;
  const int mid = lo + (hi - lo) / 2;
  const int16_t t = order[mid];
  pairs.pe_left[t] = build(order, lo, mid);
  pairs.pe_right[t] = build(order, mid + 1, hi);
  fix_height(t);
  return t;
}

int16_t in_order[PAIR_POOL_SIZE];

}  // namespace

void pair_index_list(int16_t e) {
  int16_t tree = 1;
  while (tree <= PAIR_TREES && pairs.tree_root[tree] != 0) ++tree;
  if (tree > PAIR_TREES) return;
  while (pairs.pe_prev[e] != 0) e = pairs.pe_prev[e];
  int count = 0;
  for (; e != 0; e = pairs.pe_next[e]) {
    in_order[count++] = e;
    pairs.pe_tree[e] = tree;
  }
  pairs.tree_root[tree] = build(in_order, 0, count);
}

void pair_index_add(int16_t e, int16_t tree) {
  pairs.pe_tree[e] = tree;
  pairs.tree_root[tree] = insert(pairs.tree_root[tree], e);
}

void pair_index_drop(int16_t e) {
  const int16_t tree = pairs.pe_tree[e];
  pairs.tree_root[tree] = erase(pairs.tree_root[tree], e);
  pairs.pe_tree[e] = 0;
}

int16_t pair_index_seek(int16_t tree, int16_t e) {
  int16_t found = 0;
  for (int16_t t = pairs.tree_root[tree]; t != 0;) {
    if (pairs.pe_key[e] <= pairs.pe_key[t]) {
      found = t;
      t = pairs.pe_left[t];
    } else {
      t = pairs.pe_right[t];
    }
  }
  return found;
}

int16_t pair_index_first(int16_t tree) {
  int16_t t = pairs.tree_root[tree];
  while (t != 0 && pairs.pe_left[t] != 0) t = pairs.pe_left[t];
  return t;
}

int16_t pair_index_last(int16_t tree) {
  int16_t t = pairs.tree_root[tree];
  while (t != 0 && pairs.pe_right[t] != 0) t = pairs.pe_right[t];
  return t;
}
