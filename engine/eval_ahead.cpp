// Counts kept and counts computed ahead.
//
// A count depends on nothing but the point and the limit, so iterate may
// take a count computed earlier and get exactly what it would have
// computed itself. Three things make use of that:
// - the count table: every count computed in an image stays in a table of
//   points, so a point evaluated again (the next pass starts on the corners
//   of the blocks of this one, the trace comes back to a block that the
//   point cache has forgotten; about half of all evaluations) costs no
//   iteration. The point cache, its slots and its misses are as they
//   always were; only the iteration behind a miss is saved.
// - at the start of a pass, the blocks of the new grid inside every block
//   of the last pass whose corners have different levels, and inside the
//   blocks beside those: the contours the pass will trace run through
//   them. They are counted all at once, on helper threads besides this one
//   (count_threads.cpp); seven in ten of them are asked for in the pass.
//   The pass starts while the helpers finish the longest orbits: the
//   tracer waits only for a count it asks for.
// - a point asked for and not known runs in a lane while its neighbours on
//   the pass's grid wait in the pool's queue to fill the other lanes.
// Drawing, records and the point cache are updated by eval_block in the
// order they always were. A guess that turns out wrong costs time, never a
// different result.
#include "engine/eval_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/count_threads.h"
#include "engine/eval.h"
#include "engine/lane_pool.h"
#include "engine/orbit.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/host_pages.h"

namespace {

// The count table: one entry for each pixel of the screen, in rows, which
// keeps the entries of neighbouring blocks together. An entry holds the
// count of its pixel's own point only: iterate may be asked for other
// points (by the peak search, with the last pixel still in the
// registers), which are counted each time. A new image, or another limit,
// starts with every entry empty (0: no count is 0); -1 is an orbit under
// way or queued in the lane pool, -2 one a helper thread counts (it may
// still be at it after the pass has started: count_jobs does not wait for
// the longest orbits, which the tracer may never ask for). An entry may
// change under a helper's hands until count_jobs_wait, so it is read and
// written at once, never in parts. Two bytes an entry keep the table of a
// whole screen within the processor's second-level cache. Its rows are as
// long as the screen's (the PC's half the Z-100's), so that a picture
// makes the pages of no more of it than it uses.
using known_count = int16_t;
constexpr int TABLE_WIDTH = 640, TABLE_ROWS = 256;
constexpr int16_t COMING = -1, HELPING = -2;
known_count table[TABLE_WIDTH * TABLE_ROWS];
int table_stride = TABLE_WIDTH;  // the row length, the screen's width once it is known
int16_t table_limit;
// Set by every write, so that a table still empty (the first image, or
// another limit before anything was kept) is not cleared again.
bool table_written;

[[gnu::noinline]] void new_limit(int16_t limit) {
  eval_ahead_forget();
  table_limit = limit;
}

// The entry for pixel (px, py), or none outside the table.
inline known_count* entry_of(int16_t px, int16_t py, int16_t limit) {
  if (limit != table_limit) [[unlikely]]
    new_limit(limit);
  if (static_cast<uint16_t>(px) >= table_stride || static_cast<uint16_t>(py) >= TABLE_ROWS) return nullptr;
  return &table[py * table_stride + px];
}

// The entry, to be written.
inline known_count* entry_to_write(int16_t px, int16_t py, int16_t limit) {
  known_count* e = entry_of(px, py, limit);
  table_written = table_written || e;
  return e;
}

// The entry's count in this image: a count, COMING, HELPING or 0 (none).
int16_t count_in(const known_count* e) { return e ? __atomic_load_n(e, __ATOMIC_RELAXED) : 0; }

void remember(int16_t px, int16_t py, float, float, int16_t count) {
  if (known_count* e = entry_to_write(px, py, table_limit)) *e = count;
}

int16_t screen_w, screen_h;
bool on_screen(int16_t x, int16_t y) { return x >= 0 && x < screen_w && y >= 0 && y < screen_h; }

bool fast_paths() { return !iterate_plain_only && max_iter >= 2; }

// Queues the orbit of the block at (x, y) unless its count is known or
// coming already.
void expect(int16_t x, int16_t y, bool front) {
  known_count* e = entry_to_write(x, y, max_iter);
  if (!e || count_in(e) != 0) return;
  *e = COMING;
  float cx, cy;
  pixel_point(x, y, cx, cy);
  lanes_queue(x, y, cx, cy, front);
}

// The blocks around (x, y) on this pass's grid.
void expect_around(int16_t x, int16_t y) {
  const int16_t b = block_size;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int16_t nx = static_cast<int16_t>(x + dx * b), ny = static_cast<int16_t>(y + dy * b);
      if ((dx != 0 || dy != 0) && on_screen(nx, ny) && !cache_has(nx, ny)) expect(nx, ny, false);
    }
}

// A row of the last pass's grid, as the ends of the levels of each pair of
// neighbouring corners, i and i + 1: the lowest level and the highest.
// A corner whose count is not known or that is off the screen counts for
// neither end (16 for the lowest, -1 for the highest).
struct grid_ends {
  int16_t low[TABLE_WIDTH + 2], high[TABLE_WIDTH + 2];
};

void grid_row(int16_t y, int16_t g, grid_ends& ends) {
  const known_count* row = entry_of(0, y, max_iter);
  int n = 0;
  // Neighbouring corners often have the same count (inside the set, and
  // along the bands far from the set): its level is looked up once.
  int16_t last_count = 0, level = -1;
  for (int16_t x = 0; x <= screen_w; x = static_cast<int16_t>(x + g), ++n) {
    const int16_t count = row && x < screen_w ? row[x] : 0;
    if (count != last_count) {
      last_count = count;
      level = count > 0 ? level_of(count) : static_cast<int16_t>(-1);
    }
    ends.low[n] = level < 0 ? static_cast<int16_t>(16) : level;
    ends.high[n] = level;
  }
  for (int i = 0; i + 1 < n; ++i) {
    ends.low[i] = std::min(ends.low[i], ends.low[i + 1]);
    ends.high[i] = std::max(ends.high[i], ends.high[i + 1]);
  }
}

// The blocks of the last pass, a byte each with a border of one all round:
// 1 where the known corners of the block have different levels.
constexpr int CELLS_ACROSS = TABLE_WIDTH / 2 + 2, CELLS_DOWN = TABLE_ROWS / 2 + 2;
uint8_t crossed[CELLS_DOWN][CELLS_ACROSS];

void mark_crossed(int16_t g) {
  std::memset(crossed, 0, sizeof crossed);
  grid_ends rows[2];
  grid_ends *top = &rows[0], *bottom = &rows[1];
  grid_row(0, g, *top);
  for (int16_t y = 0, j = 1; y < screen_h; y = static_cast<int16_t>(y + g), ++j) {
    grid_row(static_cast<int16_t>(y + g), g, *bottom);
    for (int16_t x = 0, i = 0; x < screen_w; x = static_cast<int16_t>(x + g), ++i)
      crossed[j][i + 1] = std::max(top->high[i], bottom->high[i]) > std::min(top->low[i], bottom->low[i]);
    std::swap(top, bottom);
  }
}

// The blocks of the last pass that are crossed or lie beside a crossed
// one, a byte each with the same border: a contour that comes into a
// block between two corners of the same level and goes out again between
// them shows in none of its corners, but it is one that crosses a block
// beside it nearly always. The points of the new grid on their edges and
// at their centres are counted at the pass's start.
uint8_t near_crossed[CELLS_DOWN][CELLS_ACROSS];
int cells_across, cells_down;  // the last pass's blocks on the screen

// The number of blocks near a crossed one.
int mark_near(int16_t g) {
  cells_across = (screen_w + g - 1) / g;
  cells_down = (screen_h + g - 1) / g;
  std::memset(near_crossed, 0, sizeof near_crossed);
  int n = 0;
  for (int j = 1; j <= cells_down; ++j) {
    const uint8_t *up = crossed[j - 1], *mid = crossed[j], *down = crossed[j + 1];
    uint8_t* out = near_crossed[j];
    for (int i = 1; i <= cells_across; ++i) {
      out[i] = mid[i] | up[i] | down[i] | mid[i - 1] | mid[i + 1];
      n += out[i];
    }
  }
  return n;
}

// A job: the points of a run of JOB_BLOCKS blocks of a row of the last
// pass, each point given to the one block that owns it (the middles of
// its top and left edges, its centre), so that the jobs of different
// threads never meet on an entry. A point is wanted when a block near a
// crossed one has it on an edge or at its centre, unless its count is
// known or coming already (the table is this limit's since mark_crossed).
// Short runs: a job's points are counted on one thread, and at the end
// of the call the last jobs of orbits that never escape set its length.
constexpr int JOB_BLOCKS = 8;
static_assert(3 * JOB_BLOCKS <= COUNT_JOB_MOST);
int jobs_across() { return (cells_across + JOB_BLOCKS - 1) / JOB_BLOCKS; }

int pass_points(int job, count_point* out) {
  const int b = block_size, g = 2 * b;
  const int j = job / jobs_across() + 1;
  const int first = job % jobs_across() * JOB_BLOCKS + 1;
  const int last = std::min(first + JOB_BLOCKS, cells_across + 1);
  const int y = (j - 1) * g;
  const uint8_t *mid = near_crossed[j], *up = near_crossed[j - 1];
  int n = 0;
  auto want = [&](int px, int py) {
    if (px >= screen_w || py >= screen_h) return;
    const int32_t at = py * table_stride + px;
    if (table[at] != 0) return;
    table[at] = HELPING;
    pixel_point(static_cast<int16_t>(px), static_cast<int16_t>(py), out[n].cx, out[n].cy);
    out[n++].tag = at;
  };
  for (int i = first; i < last; ++i) {
    const int x = (i - 1) * g;
    if (mid[i] | up[i]) want(x + b, y);       // the top edge's middle, the bottom one's of the block above
    if (mid[i] | mid[i - 1]) want(x, y + b);  // the left edge's middle, the right one's of the block before
    if (mid[i]) want(x + b, y + b);           // the centre
  }
  return n;
}

void pass_found(int32_t tag, int16_t count) { __atomic_store_n(&table[tag], count, __ATOMIC_RELEASE); }

// The pass's rows of the table, read once through from this thread: the
// helpers wrote their counts there, and a line another processor wrote is
// slow to come when the tracer asks for one entry of it; read in a row,
// many lines come at once.
volatile int rows_read;
void read_pass_rows() {
  constexpr int LINE = 64 / sizeof(known_count);
  int sum = 0;
  for (int y = 0; y < screen_h; y += block_size) {
    const known_count* row = &table[y * table_stride];
    for (int x = 0; x < screen_w; x += LINE) sum += count_in(&row[x]);
  }
  rows_read = sum;
}

// The table's pages for the screen's rows, made by a write before the
// first pass reads an entry: a page first read is the shared page of
// zeros, and the write after it then has to take that page out of the
// address lists of every processor that runs a helper, a wait of several
// microseconds a page. An atomic add of 0 is a write from the start and
// changes nothing.
void make_pages() {
  static size_t made = 0;  // entries whose pages are made, from the start
  const size_t used = static_cast<size_t>(table_stride) * static_cast<size_t>(screen_h);
  if (made < used && host_make_pages(&table[made], (used - made) * sizeof table[0])) made = used;
  constexpr size_t PAGE_ENTRIES = 4096 / sizeof(known_count);
  for (; made < used; made += PAGE_ENTRIES) __atomic_fetch_add(&table[made], 0, __ATOMIC_RELAXED);
}

}  // namespace

void eval_ahead_pass() {
  if (!fast_paths() || block_size < 1 || block_size >= 512) return;
  count_threads_soon();
  // The last pass's counts, every one, before its grid is read.
  count_jobs_wait();
  const int16_t g = static_cast<int16_t>(2 * block_size);
  mark_crossed(g);
  const int near = mark_near(g);
  table_written = table_written || near > 0;
  // All of them at once, on the helper threads too.
  count_jobs({cells_down * jobs_across(), pass_points, pass_found, 2 * near}, max_iter);
  read_pass_rows();
}

// A count a helper is at is at hand as well: it comes without this thread's
// iterating.
bool eval_ahead_has(int16_t px, int16_t py) {
  const int16_t count = count_in(entry_of(px, py, max_iter));
  return count > 0 || count == HELPING;
}

void eval_ahead_screen(int16_t width, int16_t height) {
  screen_w = width < TABLE_WIDTH ? width : TABLE_WIDTH;
  screen_h = height < TABLE_ROWS ? height : TABLE_ROWS;
  // Rows of another length: what was kept moves nowhere, it is forgotten.
  if (screen_w > 0 && screen_w != table_stride) {
    eval_ahead_forget();
    table_stride = screen_w;
  }
  make_pages();
}

void eval_ahead_forget() {
  count_jobs_wait();
  lanes_clear();
  if (table_written) std::memset(table, 0, sizeof table[0] * static_cast<size_t>(table_stride) * TABLE_ROWS);
  table_written = false;
}

// True when (cx, cy) is pixel (px, py)'s own point.
static bool own_point(int16_t px, int16_t py, float cx, float cy) {
  if (eval.point_of_pixel) return true;
  float own_cx, own_cy;
  pixel_point(px, py, own_cx, own_cy);
  return orbit_same_point(own_cx, own_cy, cx, cy);
}

int16_t eval_ahead_count(int16_t px, int16_t py, float cx, float cy, int16_t limit) {
  known_count* e = own_point(px, py, cx, cy) ? entry_to_write(px, py, limit) : nullptr;
  const int16_t count = count_in(e);
  if (count > 0) return count;
  if (count == HELPING) return count_jobs_await(e, HELPING);
  if (!e || limit < 2 || iterate_plain_only) {
    const int16_t n = orbit_count(cx, cy, limit);
    if (e) *e = n;
    return n;
  }
  *e = COMING;
  const int16_t b = block_size;
  if (limit == max_iter && (px & (b - 1)) == 0 && (py & (b - 1)) == 0) expect_around(px, py);
  return lanes_count(px, py, cx, cy, count == COMING, limit, remember);
}
