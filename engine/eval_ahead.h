// Counts kept and counts computed ahead. A count depends on nothing but the
// point and the limit, so iterate may take one computed earlier and get
// exactly what it would have computed itself. Everything else (drawing,
// records, the point cache and its misses) stays where it was.
#pragma once
#include <cstdint>

// True when the count of pixel (px, py)'s point at max_iter is kept.
bool eval_ahead_has(int16_t px, int16_t py);
// The count of (cx, cy) at this limit: kept from before in this image, or
// computed now (and kept). (px, py), the pixel of the point, only says
// where a count of it would be kept.
int16_t eval_ahead_count(int16_t px, int16_t py, float cx, float cy, int16_t limit);
// A pass is about to start (block_size is its block size): the blocks of
// its grid that its contours are likely to cross are computed now.
void eval_ahead_pass();
// The screen of the image about to start, where blocks are computed ahead
// (none until this is called).
void eval_ahead_screen(int16_t width, int16_t height);
// Forgets every count kept (a new image starts with none, as with an empty
// point cache).
void eval_ahead_forget();
