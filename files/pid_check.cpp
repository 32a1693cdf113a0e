// The walk of a whole picture data file with the readers a load uses. Every
// value a load or a resumed computation relies on is checked where it is
// read, so a file the walk accepts is read by the load exactly as here.
#include "files/pid_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"

void (*pid_walk_pass)(int16_t size);
void (*pid_walk_block)(int16_t color, int16_t x, int16_t y);

namespace {

const pid_limits* lim;
pid_summary* sum;

bool damaged(long offset, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool damaged(long offset, const char* fmt, ...) {
  sum->verdict = PID_DAMAGED;
  sum->offset = offset;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(sum->damage, sizeof sum->damage, fmt, ap);
  va_end(ap);
  return false;
}

// Where the value just read ends: the word that held its last bits (or,
// in the older form, the word itself).
long value_offset() { return pid_input_offset() - 2; }

// A read that ran past the end of the file got made-up 0xFFFF words.
bool in_file() {
  if (!pid_input_ended()) return true;
  return damaged(pid_input_offset(), "file ends early");
}

// One value through one of the file's readers.
bool read(int16_t (*reader)(), int16_t& v) {
  v = reader();
  return in_file();
}

// One line of the parameter block, as the form reads it.
bool param_line(float& v) {
  const long at = pid_input_offset();
  get_line();
  if (pid_input_ended()) return damaged(at, "file ends in the parameter block");
  const int line = sum->value_count + 1;
  if (!param_read_number(line_buf, v)) return damaged(at, "parameter line %d is not a number", line);
  // A load copies the block and goes on with the values as it wrote them.
  v = param_as_written(v);
  sum->values[sum->value_count++] = v;
  return true;
}

bool parameter_block() {
  for (int k = 0; k < 4; k++)
    if (!param_line(sum->hardware[k])) return false;
  const float display[4] = {static_cast<float>(lim->colors), static_cast<float>(lim->width),
                            static_cast<float>(lim->height), lim->aspect};
  for (int k = 0; k < 4; k++)
    if (sum->hardware[k] != display[k]) {
      sum->verdict = PID_OTHER_DISPLAY;
      return false;
    }
  float v;
  for (int k = 0; k < 6; k++)  // the carried values
    if (!param_line(v)) return false;
  float low, high;
  long at = pid_input_offset();
  if (!param_line(low)) return false;
  if (!param_line(high)) return false;
  if (!(high > low)) return damaged(at, "impossible x range");
  if (!param_line(v)) return false;
  at = pid_input_offset();
  if (!param_line(v)) return false;
  const int16_t colors = crt_trunc16(v);
  if (colors < 2 || colors > 16) return damaged(at, "image colors %d not within 2 to 16", colors);
  sum->image_colors = colors;
  for (int k = 0;; k++) {
    at = pid_input_offset();
    if (!param_line(v)) return false;
    const int16_t c = crt_trunc16(v);
    if (c < 0 || c >= lim->colors) return damaged(at, "color %d of level %d not within 0 to %d", c, k, lim->colors - 1);
    if (k == colors - 1) break;
    if (!param_line(v)) return false;  // a contour value: any number
  }
  const long block_end = pid_input_offset();
  get_line();  // the warning line, whatever it says
  const bool no_warning = line_buf[0] == 0;
  at = pid_input_offset();
  const int16_t eof_word = get_raw_word();
  // KORVITUS.CFG ends with the ^Z word right after its parameter block.
  if (pid_input_ended() && no_warning && at == block_end + 1)
    return damaged(block_end, "nothing after the parameter block (as in KORVITUS.CFG)");
  if (pid_input_ended()) return damaged(at, "file ends in its text part");
  if (eof_word != 0x001A) return damaged(at, "no ^Z word after the warning line");
  return true;
}

bool on_screen(int16_t x, int16_t y) { return x >= 0 && x < lim->width && y >= 0 && y < lim->height; }

bool on_grid(int16_t v, int16_t size) { return (v & (size - 1)) == 0; }

bool block_record(int16_t color, int16_t size, long at) {
  if (color >= lim->colors) return damaged(at, "block color %d not within 0 to %d", color, lim->colors - 1);
  int16_t x, y;
  if (!read(get_x, x) || !read(get_y, y)) return false;
  if (!on_screen(x, y)) return damaged(value_offset(), "block (%d, %d) off the screen", x, y);
  if (!on_grid(x, size) || !on_grid(y, size))
    return damaged(value_offset(), "block (%d, %d) off the grid of block size %d", x, y, size);
  if (pid_walk_block) pid_walk_block(color, x, y);
  return true;
}

// Pair keys of the list being read, for the duplicate test.
struct pair_key {
  int16_t y1, x1, y2, x2;
  long offset;
};
pair_key keys[PID_CHECK_MAX_PAIRS];

bool key_less(const pair_key& a, const pair_key& b) {
  if (a.y1 != b.y1) return a.y1 < b.y1;
  if (a.x1 != b.x1) return a.x1 < b.x1;
  if (a.y2 != b.y2) return a.y2 < b.y2;
  if (a.x2 != b.x2) return a.x2 < b.x2;
  return a.offset < b.offset;
}

bool same_key(const pair_key& a, const pair_key& b) {
  return a.y1 == b.y1 && a.x1 == b.x1 && a.y2 == b.y2 && a.x2 == b.x2;
}

// The largest coordinate a block of size s beside the screen can have.
int16_t far_edge(int16_t extent, int16_t s) { return static_cast<int16_t>((extent + s - 1) / s * s); }

bool near_screen(int16_t x, int16_t y, int16_t s) {
  return x >= -s && y >= -s && x <= far_edge(lim->width, s) && y <= far_edge(lim->height, s);
}

// Whether the two ends are 4-neighbouring blocks of size s near the screen.
bool neighbours(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t s) {
  if (!on_grid(x1, s) || !on_grid(y1, s) || !on_grid(x2, s) || !on_grid(y2, s)) return false;
  if (!near_screen(x1, y1, s) || !near_screen(x2, y2, s)) return false;
  const int16_t dx = crt_abs16(static_cast<int16_t>(x1 - x2)), dy = crt_abs16(static_cast<int16_t>(y1 - y2));
  return (dx == 0 && dy == s) || (dy == 0 && dx == s);
}

// The sizes a pair of list `list` may have in the pass of block size b:
// the seeds are the previous pass's pairs (the first seed joins the peak
// block diagonally to the block outside the top-left corner), and the
// backward pairs of earlier passes stay in apl to the end of the image.
bool pair_fits(int list, int16_t b, int16_t b0, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (list == 0) {
    if (b == b0) return x2 == -b0 && y2 == -b0 && x1 == 0 && y1 == 0;
    return neighbours(x1, y1, x2, y2, static_cast<int16_t>(2 * b));
  }
  if (list == 4) {
    for (int16_t s = b; s <= b0 && s > 0; s = static_cast<int16_t>(2 * s))
      if (neighbours(x1, y1, x2, y2, s)) return true;
    return false;
  }
  return neighbours(x1, y1, x2, y2, b);
}

bool pair_list(int list, int16_t b, int16_t b0, long& total) {
  const char* name = pid_list_names[list];
  long n = 0;
  for (;;) {
    int16_t mark;
    if (!read(get_control, mark)) return false;
    if (mark == 0) break;
    const long at = value_offset();
    int16_t x1, y1, l1, x2, y2, l2;
    if (!read(get_x, x1) || !read(get_y, y1) || !read(get_value, l1) || !read(get_x, x2) || !read(get_y, y2) ||
        !read(get_value, l2))
      return false;
    const int16_t top = static_cast<int16_t>(sum->image_colors - 1);
    if (l1 < 0 || l1 > top || l2 < 0 || l2 > top)
      return damaged(at, "%s: levels %d and %d not within 0 to %d", name, l1, l2, top);
    if (!on_screen(x1, y1) && !on_screen(x2, y2))
      return damaged(at, "%s: pair (%d, %d)-(%d, %d) off the screen", name, x1, y1, x2, y2);
    // Every block beside the screen has level 0.
    if ((!on_screen(x1, y1) && l1 != 0) || (!on_screen(x2, y2) && l2 != 0))
      return damaged(at, "%s: pair (%d, %d)-(%d, %d) with a level beside the screen", name, x1, y1, x2, y2);
    if (!pair_fits(list, b, b0, x1, y1, x2, y2))
      return damaged(at, "%s: (%d, %d) and (%d, %d) are not neighbouring blocks", name, x1, y1, x2, y2);
    if (total >= lim->pair_capacity || total >= PID_CHECK_MAX_PAIRS) return damaged(at, "more than %ld pairs", total);
    keys[n++] = {y1, x1, y2, x2, at};
    total++;
  }
  sum->list_sizes[list] = n;
  std::sort(keys, keys + n, key_less);
  for (long k = 1; k < n; k++)
    if (same_key(keys[k - 1], keys[k]))
      return damaged(keys[k].offset, "%s: pair (%d, %d)-(%d, %d) twice", name, keys[k].x1, keys[k].y1, keys[k].x2,
                     keys[k].y2);
  return true;
}

bool interruption(int16_t b, int16_t b0) {
  // The peak block of this pass and of the previous one (none, -1, in the
  // first pass): blocks of their pass's grid on the screen.
  int16_t words[4];
  for (int k = 0; k < 4; k++) {
    int16_t& w = words[k];
    if (!read(get_control, w)) return false;
    const bool prev = k < 2;
    const int16_t grid = prev ? static_cast<int16_t>(2 * b) : b;
    const int16_t extent = k % 2 == 0 ? lim->width : lim->height;
    const bool fits = w == -1 || (!(prev && b == b0) && w >= 0 && w < extent && on_grid(w, grid));
    if (!fits) return damaged(value_offset(), "peak block word %d is no block of size %d on the screen", w, grid);
  }
  sum->prev_peak_bx = words[0];
  sum->prev_peak_by = words[1];
  sum->peak_bx = words[2];
  sum->peak_by = words[3];
  long total = 0;
  for (int list = 0; list < 6; list++)
    if (!pair_list(list, b, b0, total)) return false;
  return true;
}

bool binary_part() {
  sum->binary_offset = pid_input_offset();
  int16_t px, py, pl;
  if (!read(get_control, px) || !read(get_control, py)) return false;
  if (!on_screen(px, py)) return damaged(value_offset(), "peak (%d, %d) off the screen", px, py);
  if (!read(get_value, pl)) return false;
  if (pl < 0 || pl >= sum->image_colors)
    return damaged(value_offset(), "peak level %d not within 0 to %d", pl, sum->image_colors - 1);
  sum->peak_x = px;
  sum->peak_y = py;
  sum->peak_level = pl;

  int16_t b0 = 1;
  while (b0 < lim->width || b0 < lim->height) b0 = static_cast<int16_t>(b0 * 2);
  for (int16_t expected = b0;; expected = static_cast<int16_t>(expected >> 1)) {
    int16_t size;
    if (!read(get_control, size)) return false;
    const long at = value_offset();
    if (size < 0) {
      if (expected != 0) return damaged(at, "image ends before the pass of block size %d", expected);
      sum->complete = 1;
      return true;
    }
    if (size != expected) {
      if (expected == 0) return damaged(at, "block size %d after the last pass", size);
      return damaged(at, "block size %d where %d belongs", size, expected);
    }
    set_block_size(size);
    if (pid_walk_pass) pid_walk_pass(size);
    pid_pass& p = sum->passes[sum->pass_count++];
    p = {size, 0, at};
    for (;;) {
      int16_t color;
      if (!read(get_value, color)) return false;
      if (color < 0) break;
      if (!block_record(color, size, value_offset())) return false;
      p.blocks++;
    }
    int16_t k;
    if (!read(get_control, k)) return false;
    if (k >= 0) {
      sum->interrupted = 1;
      return interruption(size, b0);
    }
  }
}

}  // namespace

void pid_check(const pid_limits& limits, pid_summary& s) {
  std::memset(&s, 0, sizeof s);
  lim = &limits;
  sum = &s;
  const int16_t open = pid_open_quiet();
  if (open != 0) {
    s.verdict = open == 1 ? PID_UNREADABLE : PID_NOT_PID;
    return;
  }
  s.rev1 = rev1_input;
  if (parameter_block() && binary_part()) {
    s.end_offset = pid_input_offset();
    while (get_raw_word(), !pid_input_ended()) {
    }
    s.trailing = pid_input_offset() - s.end_offset;
  }
  pid_close_input();
}
