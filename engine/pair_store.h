// The pair-element store: a fixed pool of pair elements in parallel arrays,
// a free list, and sorted doubly linked lists remembered by a finger word.
#pragma once
#include <cstdint>

constexpr int PAIR_POOL_SIZE = 32767;

extern int16_t pe_prev[PAIR_POOL_SIZE], pe_next[PAIR_POOL_SIZE];
extern int16_t pe_x1[PAIR_POOL_SIZE], pe_y1[PAIR_POOL_SIZE], pe_l1[PAIR_POOL_SIZE];
extern int16_t pe_x2[PAIR_POOL_SIZE], pe_y2[PAIR_POOL_SIZE], pe_l2[PAIR_POOL_SIZE];
extern int16_t pe_cur, pe_cursor, pe_below, pe_cmp_a, pe_cmp_b, pe_cmp, pe_found, pe_top;
extern int16_t PLFREE;
extern int16_t oldopl, ucopl, oplt, opl, fpl, apl;

void pair_pool_reset();
void pair_alloc();
void pair_release(int16_t e);
void pair_compare();
void list_seek();
void list_find();
void list_insert();
void list_link();
void list_below();
void list_first();
void list_unlink();
void list_remove();
void list_cancel();
void list_free_all();
void pair_clone();
void pair_swap_ends();
// Fills the six data words of pe_cur.
void pair_fill(int16_t x1, int16_t y1, int16_t l1, int16_t x2, int16_t y2, int16_t l2);
void pair_write();
void list_write();
void list_read();
void list_dump();
void list_audit(char tag);
