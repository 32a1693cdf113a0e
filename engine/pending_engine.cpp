// Interim definitions until the image engine lands; its owner deletes this
// file (or the entries it replaces) as the real code arrives.
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "engine/peak.h"
#include "engine/tracer.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"

// Supplies the whole function body, braces included, so a definition ending in PENDING takes no
// semicolon. There is no return statement, so snap_to_block, which must yield a value, relies on
// fatal_error not coming back.
#define PENDING { con_puts("\nnot built yet"); fatal_error(); }
float center_x, center_y, step_x, step_y, cur_cx, cur_cy;
int16_t cur_px, cur_py, iter_count, cur_level, cache_slot;
// Zero, the value these start with, is not the empty mark: cache_clear in point_cache.cpp marks a
// slot with level -1, because 0 is a real level.
int16_t cache_x[121], cache_y[121], cache_level[121];
void pixel_to_point() PENDING
void point_to_pixel() PENDING
void iterate() PENDING
void level_of_count() PENDING
void cache_clear() PENDING
void cache_lookup() PENDING
void cache_store() PENDING
void pixel_level() PENDING
int16_t snap_to_block(int16_t) PENDING
void image_setup() PENDING
int16_t pe_prev[PAIR_POOL_SIZE], pe_next[PAIR_POOL_SIZE];
// One index names one pair across all these arrays; end 1 holds the higher level, and index 0
// means no element.
int16_t pe_x1[PAIR_POOL_SIZE], pe_y1[PAIR_POOL_SIZE], pe_l1[PAIR_POOL_SIZE];
int16_t pe_x2[PAIR_POOL_SIZE], pe_y2[PAIR_POOL_SIZE], pe_l2[PAIR_POOL_SIZE];
int16_t pe_cur, pe_cursor, pe_below, pe_cmp_a, pe_cmp_b, pe_cmp, pe_found, pe_top;
// A finger of 0 is an empty list, so zero initialisation starts every list empty.
int16_t PLFREE, oldopl, ucopl, oplt, opl, fpl, apl;
// Returns quietly instead of stopping, so a caller gets past it with the fingers unchanged.
void pair_pool_reset() {}
void pair_alloc() PENDING
void pair_release(int16_t) PENDING
void pair_compare() PENDING
void list_seek() PENDING
void list_find() PENDING
void list_insert() PENDING
void list_link() PENDING
void list_below() PENDING
void list_first() PENDING
void list_unlink() PENDING
void list_remove() PENDING
void list_cancel() PENDING
void list_free_all() PENDING
void pair_clone() PENDING
void pair_swap_ends() PENDING
void pair_write() PENDING
void list_write() PENDING
void list_read() PENDING
void list_dump() PENDING
void list_audit(char) PENDING
int16_t peak_x, peak_y, peak_level, peak_bx, peak_by, prev_peak_bx, prev_peak_by, blk_x, blk_y;
void eval_block() PENDING
void bisect_pair() PENDING
void start_pass() PENDING
void trace_image() PENDING
void find_peak() PENDING
void create_image() { menu_item('C', "Create image"); }
// Unlike create_image, which returns after its menu_item call, this stops the program.
void create_flow() PENDING
void load_image() { menu_item('L', "Load/resume old image"); }
void ask_file_name() PENDING
void image_finish() PENDING
void image_interrupt() PENDING
void image_discard() PENDING
