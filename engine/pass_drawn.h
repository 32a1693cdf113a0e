// The colour each block of the pass under way was drawn in by eval_block.
// While an image's passes run, nothing draws but eval_block, and the
// blocks of a pass lie side by side on its grid: a block evaluated again
// in the same pass still shows, every pixel of it, the colour it was drawn
// in, so that drawing it again, with the same colour, would change nothing.
#pragma once
#include <cstdint>

// Kept from its making to its end (trace_image's passes), but for the
// plain loop (iterate_plain_only); none outside.
struct pass_drawn_scope {
  pass_drawn_scope();
  ~pass_drawn_scope();
  pass_drawn_scope(const pass_drawn_scope&) = delete;
  pass_drawn_scope& operator=(const pass_drawn_scope&) = delete;
};
// A pass of block_size starts: no block of it is drawn yet.
void pass_drawn_clear();
// The colour the block at x, y (on the screen) was drawn in during this
// pass, or -1 when it was not drawn in it or none are kept.
int16_t pass_drawn_color(int16_t x, int16_t y);
// The block x..x2, y..y2 (x, y on the screen) was just drawn in `color`.
void pass_drawn_note(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t color);
