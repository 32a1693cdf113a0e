// What the pair store's files share: the key order, and the ordered index
// that a long list is given so that a seek in it takes a few steps wherever
// its finger is.
#pragma once
#include <cstdint>

#include "engine/pair_store.h"

// The key (y1, x1, y2, x2) of a against b, as 16-bit differences: below 0
// when a sorts first, 0 for twins.
inline int16_t pair_key_diff(int16_t a, int16_t b) {
  int16_t d = static_cast<int16_t>(pairs.pe_y1[a] - pairs.pe_y1[b]);
  if (d == 0) d = static_cast<int16_t>(pairs.pe_x1[a] - pairs.pe_x1[b]);
  if (d == 0) d = static_cast<int16_t>(pairs.pe_y2[a] - pairs.pe_y2[b]);
  if (d == 0) d = static_cast<int16_t>(pairs.pe_x2[a] - pairs.pe_x2[b]);
  return d;
}

// The key of e in one word: its fields, each with the sign bit flipped, so
// that the word's order is the fields' order. That is the order of
// pair_key_diff as long as no two fields lie 32768 or more apart (its
// difference would wrap), which no block near the screen does.
inline uint64_t pair_key_word(int16_t e) {
  auto field = [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v) ^ 0x8000u); };
  return field(pairs.pe_y1[e]) << 48 | field(pairs.pe_x1[e]) << 32 | field(pairs.pe_y2[e]) << 16 |
         field(pairs.pe_x2[e]);
}

// A seek that walks past more elements than this gives the list an index.
constexpr int PAIR_LONG_WALK = 256;

// Gives the list of element e an index, when a tree is free.
void pair_index_list(int16_t e);
// e has just been linked next to an element of an indexed list: it joins
// the index.
void pair_index_add(int16_t e, int16_t tree);
// e leaves the index of its list; a list left empty frees its tree.
void pair_index_drop(int16_t e);
// The smallest element of the tree whose key is not below that of e, 0
// when there is none; and the smallest and the largest of the tree.
int16_t pair_index_seek(int16_t tree, int16_t e);
int16_t pair_index_first(int16_t tree);
int16_t pair_index_last(int16_t tree);
