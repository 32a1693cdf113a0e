// One byte a block of each pass's grid: the colour the block shows as the
// passes' drawing knows it, NONE where it does not. A pass starts with what
// the pass before it knew, each of its blocks the colour of the block that
// holds it, so that a block is looked up in one grid only.
#include "engine/pass_drawn.h"

#include <cstring>
#include <vector>

#include "display/display.h"
#include "engine/eval.h"
#include "files/pid_file.h"

namespace {

constexpr uint8_t NONE = 0xFF;
constexpr int LEVELS = 16;  // block sizes 1 to 32768

// Of the passes of one block size (its shift).
struct pass_level {
  bool kept = false;  // its drawing since its start, or since the scope's
  int cols = 0;       // blocks across the screen
  std::vector<uint8_t> colors;
};

struct pass_drawn_state {
  bool on = false;  // inside a scope
  pass_level levels[LEVELS];
};
// Never destroyed: freeing its grids as the process ends would only cost.
pass_drawn_state& drawn = *new pass_drawn_state;

void forget_all() {
  for (pass_level& l : drawn.levels) l.kept = false;
}

// The level of the pass under way, or null when its drawing is not kept.
pass_level* current() {
  if (!drawn.on || block_shift < 0 || block_shift >= LEVELS) return nullptr;
  pass_level& l = drawn.levels[block_shift];
  return l.kept ? &l : nullptr;
}

uint8_t& cell(pass_level& l, int shift, int16_t x, int16_t y) {
  return l.colors[static_cast<size_t>(y >> shift) * static_cast<size_t>(l.cols) + static_cast<size_t>(x >> shift)];
}

// The pass under way starts its grid: from the pass before it when `whole`
// (every block this pass draws, it draws from now on) and that pass's grid
// is kept, else knowing nothing.
void begin_level(bool whole) {
  if (!drawn.on || block_size <= 0 || block_shift >= LEVELS) return;
  pass_level& l = drawn.levels[block_shift];
  l.kept = true;
  l.cols = (scr_width() + block_size - 1) / block_size;
  const int rows = (scr_height() + block_size - 1) / block_size;
  const size_t cols = static_cast<size_t>(l.cols);
  const pass_level* up = whole && block_shift + 1 < LEVELS ? &drawn.levels[block_shift + 1] : nullptr;
  if (!up || !up->kept) {
    l.colors.assign(cols * static_cast<size_t>(rows), NONE);
    return;
  }
  l.colors.resize(cols * static_cast<size_t>(rows));
  // Each block of the pass before holds two by two of this one's.
  for (int r = 0; r < rows; ++r) {
    uint8_t* to = &l.colors[static_cast<size_t>(r) * cols];
    if (r & 1) {
      std::memcpy(to, to - cols, cols);
      continue;
    }
    const uint8_t* from = &up->colors[static_cast<size_t>(r >> 1) * static_cast<size_t>(up->cols)];
    for (size_t c = 0; c < cols / 2; ++c) to[2 * c] = to[2 * c + 1] = from[c];
    if (cols & 1) to[cols - 1] = from[cols / 2];
  }
}

}  // namespace

// The plain loop, the reference the fast paths are held to, reads and
// draws every block as it comes.
pass_drawn_scope::pass_drawn_scope() {
  forget_all();
  drawn.on = iterate_plain_only == 0;
  begin_level(false);
}

pass_drawn_scope::~pass_drawn_scope() {
  drawn.on = false;
  forget_all();
}

void pass_drawn_clear() { begin_level(true); }

int16_t pass_drawn_color(int16_t x, int16_t y) {
  pass_level* l = current();
  if (!l || ((x | y) & block_mask) != 0) return -1;
  const uint8_t c = cell(*l, block_shift, x, y);
  return c != NONE ? c : -1;
}

void pass_drawn_note(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t color) {
  pass_level* l = current();
  if (!l) return;
  // A block off the grid may cover blocks of any pass: none is known then.
  if (((x | y) & block_mask) != 0 || x2 != x + block_size - 1 || y2 != y + block_size - 1 || color < 0 ||
      color >= NONE) {
    forget_all();
    return;
  }
  cell(*l, block_shift, x, y) = static_cast<uint8_t>(color);
}
