// The colour each block of the passes under way was drawn in by
// eval_block. While an image's passes run, nothing draws but eval_block,
// the blocks of a pass lie side by side on its grid, and each block of a
// pass lies in one block of every pass before it: a block shows, every
// pixel of it, the colour it was last drawn in during this pass, or else
// that of the block of the latest pass before that holds it and was drawn.
#pragma once
#include <cstdint>

// Kept from its making to its end (trace_image's passes), but for the
// plain loop (iterate_plain_only); none outside. The pass under way when
// it is made may have drawn blocks before: only what it draws from then on
// is known.
struct pass_drawn_scope {
  pass_drawn_scope();
  ~pass_drawn_scope();
  pass_drawn_scope(const pass_drawn_scope&) = delete;
  pass_drawn_scope& operator=(const pass_drawn_scope&) = delete;
};
// A pass of block_size starts: no block of it is drawn yet.
void pass_drawn_clear();
// The colour every pixel of the block at x, y (on the screen) shows, as
// the passes' drawing says; -1 when it does not say.
int16_t pass_drawn_color(int16_t x, int16_t y);
// The block x..x2, y..y2 (x, y on the screen) shows `color` now.
void pass_drawn_note(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t color);
