// The pair-element store: a fixed pool of pair elements in parallel arrays,
// a free list, and sorted doubly linked lists remembered by a finger word.
//
// A pair element is two blocks of the current block size that touch along
// an edge and have different levels; end 1 is the block of the higher
// level. Element 0 is the null element and is never allocated. A list has
// no head: its finger is any one of its elements (0 when it is empty), and
// every operation starts its walk there. Lists are kept in ascending key
// order (y1, x1, y2, x2, each a signed number) along pe_next; the levels
// are not in the key, and two elements with equal keys (twins) never share
// a list.
//
// The lists of an image, and how a pair goes from one to another:
//   oldopl  seeds handed over from the coarser pass; each is refined into
//           pairs of this pass's blocks and released.
//   ucopl   the pairs refined from the seeds, not yet taken up; each moves
//           to oplt, by itself or when a walk or a new pair meets it.
//   oplt    start pairs, waiting for their trace to start; a new pair that
//           meets its twin here takes its place.
//   fpl     forward pairs: a contour leaves the square just examined
//           through them; each is advanced in turn, and released.
//   apl     backward pairs: a contour enters an examined square through
//           them; a forward pair meeting its twin here cancels with it.
//           Left alone at the end of a pass until the image ends.
//   opl     seeds for the finer pass: a clone of every backward pair and
//           of every start pair. At the start of a pass opl becomes oldopl;
//           during the last pass it stays empty.
//   PLFREE  the released elements, a stack chained through pe_next.
// Elements between pe_top and the end of the pool were never allocated.
#pragma once
#include <cstdint>

// Larger than the 2000 elements the program once had: an image rich in
// detail (many bands, a high limit) needs more at once, and 32767 is all a
// signed 16-bit element number can name.
constexpr int PAIR_POOL_SIZE = 32767;

// The most pairs a stopped image may bring to its resume: the rest of the
// store, a quarter, stays free for the computation that goes on. The
// richest pictures hold some 5,000 elements at once; a file that filled the
// store would leave the resumed tracer nothing to work with.
constexpr int PAIR_RESUME_ROOM = 8192;
constexpr long PAIR_RESUMABLE = PAIR_POOL_SIZE - 1 - PAIR_RESUME_ROOM;

// More trees than the six lists an image has.
constexpr int PAIR_TREES = 8;

// Everything the store keeps: the pool, its working registers and the
// fingers of the lists. A trial of a pass saves and restores it whole.
struct pair_state {
  // The key of an element in a list, or of the one sought, in one word
  // whose order is the key order (pair_internal.h).
  uint64_t pe_key[PAIR_POOL_SIZE];
  int16_t pe_prev[PAIR_POOL_SIZE];  // the next smaller key in the list, 0 = none
  int16_t pe_next[PAIR_POOL_SIZE];  // the next larger key, 0 = none; on PLFREE the next free
  int16_t pe_x1[PAIR_POOL_SIZE], pe_y1[PAIR_POOL_SIZE], pe_l1[PAIR_POOL_SIZE];  // end 1: corner, level
  int16_t pe_x2[PAIR_POOL_SIZE], pe_y2[PAIR_POOL_SIZE], pe_l2[PAIR_POOL_SIZE];  // end 2
  // The ordered index a long list is given (pair_index.cpp): the tree of
  // the element's list (0 = its list has none), its subtrees and height.
  int16_t pe_tree[PAIR_POOL_SIZE];
  int16_t pe_left[PAIR_POOL_SIZE], pe_right[PAIR_POOL_SIZE];
  int8_t pe_height[PAIR_POOL_SIZE];
  int16_t tree_root[PAIR_TREES + 1];  // 1 to PAIR_TREES; 0 = the tree is free
  int16_t pe_cur;                     // the element being built, inserted or taken out
  int16_t pe_cursor;                  // the position in the list worked on: loaded from a finger, stored back
  int16_t pe_below;                   // after a seek: the element below the place of pe_cur, 0 = none
  int16_t pe_cmp_a, pe_cmp_b;         // the operands of pair_compare; pe_cmp_a is what pair_clone copies
  int16_t pe_cmp;                     // the last comparison or find: 0 = equal keys
  int16_t pe_found;                   // after a find: the finger to store back
  int16_t pe_top;                     // the lowest element never yet allocated
  int16_t PLFREE;                     // the top of the free list, 0 = empty
  int16_t oldopl, ucopl, oplt, opl, fpl, apl;
  bool operator==(const pair_state&) const = default;
};
extern pair_state pairs;

// The lists in the order an interrupted image writes them to its file.
using pair_list = int16_t pair_state::*;
extern const pair_list PAIR_LISTS_IN_FILE[6];

// Empties the pool. Sets pe_top to 1, PLFREE to 0; the lists' fingers are
// left for the caller.
void pair_pool_reset();
// Takes an element off PLFREE, or the one at pe_top; no element left is
// the fatal stop. Reads and sets PLFREE, pe_top; sets pe_cur (its links
// and ends are as they were).
void pair_alloc();
// Puts element e on top of PLFREE. Sets pe_next[e], PLFREE.
void pair_release(int16_t e);
// Compares the keys of pe_cmp_a and pe_cmp_b. Sets pe_cmp: below 0 when a
// sorts first, 0 for twins.
void pair_compare();
// Finds the place of pe_cur in the list at pe_cursor. Reads pe_cur,
// pe_cursor; sets pe_cursor (the smallest element not below pe_cur, 0 past
// the end), pe_below (the one before it) and pe_found.
void list_seek();
// list_seek, then compares. Sets pe_cursor, pe_below, pe_found; pe_cmp 0
// when pe_cursor is pe_cur's twin, -1 when it is another element, 1 when
// there is none.
void list_find();
// Links pe_cur into the list at pe_cursor; a twin already there is the
// fatal stop. Sets pe_cursor to pe_cur (the finger to store back).
void list_insert();
// Links pe_cur between pe_below and pe_cursor. Sets pe_cursor to pe_cur.
void list_link();
// Sets pe_below to the element before pe_cursor (0 for none).
void list_below();
// Moves pe_cursor to the smallest element of its list. Sets pe_below to 0.
void list_first();
// The smallest element of the list at finger, 0 for an empty list. Sets
// pe_cursor to it and pe_below to 0.
int16_t list_first_of(int16_t finger);
// The number of elements of the list at finger. Sets pe_cursor and
// pe_below as list_first_of does.
int list_count(int16_t finger);
// Takes pe_cursor out of its list (its own links are left). Sets pe_cur to
// it and pe_cursor to its successor, or its predecessor at the end.
void list_unlink();
// list_unlink, then releases the element. pe_cur keeps its value.
void list_remove();
// Finds pe_cur's twin in the list at pe_cursor and, if there is one,
// releases both. Sets pe_cursor, pe_found, pe_cmp; pe_cur to 0 when they
// cancelled.
void list_cancel();
// Releases every element of the list at pe_cursor. Sets pe_cursor to 0.
void list_free_all();
// Allocates an element with the ends of pe_cmp_a. Sets pe_cur.
void pair_clone();
// Exchanges end 1 and end 2 of pe_cur.
void pair_swap_ends();
// Fills the six data words of pe_cur.
void pair_fill(int16_t x1, int16_t y1, int16_t l1, int16_t x2, int16_t y2, int16_t l2);
// Writes element pe_cursor to the picture file.
void pair_write();
// Writes the list at pe_cursor and its terminator, in ascending order
// rotated to end with the finger. pe_cursor is left as it was.
void list_write();
// Reads one list written by list_write. Sets pe_cursor to its finger,
// pe_cur and the registers of list_insert.
void list_read();
// The two diagnostics: every list printed, and a count of the elements
// on no list (a difference is the fatal stop). Both leave pe_cursor and
// pe_below as they were.
void list_dump();
void list_audit(char tag);
