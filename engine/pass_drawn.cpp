// One byte a block of the pass's grid; NONE where the block was not drawn.
#include "engine/pass_drawn.h"

#include <cstring>
#include <vector>

#include "display/display.h"
#include "engine/eval.h"
#include "files/pid_file.h"

namespace {

constexpr uint8_t NONE = 0xFF;

struct pass_drawn_state {
  bool on = false;   // inside a scope
  int16_t size = 0;  // the block size the grid is for
  int cols = 0;      // blocks across the screen
  std::vector<uint8_t> colors;
};
pass_drawn_state drawn;

void forget_all() {
  if (!drawn.colors.empty()) std::memset(drawn.colors.data(), NONE, drawn.colors.size());
}

}  // namespace

// The plain loop, the reference the fast paths are held to, reads and
// draws every block as it comes.
pass_drawn_scope::pass_drawn_scope() {
  drawn.on = iterate_plain_only == 0;
  pass_drawn_clear();
}

pass_drawn_scope::~pass_drawn_scope() { drawn.on = false; }

void pass_drawn_clear() {
  if (!drawn.on) return;
  drawn.size = block_size;
  if (block_size <= 0) {
    drawn.colors.clear();
    return;
  }
  drawn.cols = (scr_width() + block_size - 1) / block_size;
  const int rows = (scr_height() + block_size - 1) / block_size;
  drawn.colors.assign(static_cast<size_t>(drawn.cols) * static_cast<size_t>(rows), NONE);
}

int16_t pass_drawn_color(int16_t x, int16_t y) {
  if (!drawn.on || drawn.size != block_size || ((x | y) & block_mask) != 0) return -1;
  const uint8_t c = drawn.colors[static_cast<size_t>(y >> block_shift) * static_cast<size_t>(drawn.cols) +
                                 static_cast<size_t>(x >> block_shift)];
  return c == NONE ? -1 : c;
}

void pass_drawn_note(int16_t x, int16_t y, int16_t x2, int16_t y2, int16_t color) {
  if (!drawn.on || drawn.size != block_size) return;
  // A block off the grid may cover blocks of it: none is known drawn then.
  if (((x | y) & block_mask) != 0 || x2 != x + block_size - 1 || y2 != y + block_size - 1 || color < 0 ||
      color >= NONE) {
    forget_all();
    return;
  }
  drawn.colors[static_cast<size_t>(y >> block_shift) * static_cast<size_t>(drawn.cols) +
               static_cast<size_t>(x >> block_shift)] = static_cast<uint8_t>(color);
}
