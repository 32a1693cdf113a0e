// The mark colour of a block being computed: through a CGA driver whose
// pixel reads and fills are logged, with every iterate logged as well.
// A block whose level must be computed shows the mark, (old + 2) mod 4,
// while it is iterated; a block whose level is at hand is drawn in its
// colour at once. A block whose colour the passes' drawing knows (drawn
// before in its pass, or lying in a block drawn in an earlier one) is not
// read back and not marked, and not drawn when its colour stays.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "display/cga_driver.h"
#include "engine/eval.h"
#include "engine/orbit.h"
#include "engine/tracer.h"
#include "engine_fixture.h"
#include "files/pid_file.h"

namespace {

enum event_kind { GET, FILL, ITERATE, DONE };
struct event {
  event_kind kind;
  int16_t x, y, color;  // DONE: the block's corner, its size in color
  // FILL: the colour all pixels of the block showed before the fill (-2
  // when they differ); DONE: the colour eval_block took for its old one.
  int16_t shown = -2;
  int16_t now = -2;  // DONE: what all its pixels show at the block's end (-2: they differ)
};
std::vector<event> events;

int16_t raw_pixel(int16_t x, int16_t y) { return scr_op_at<SLOT_GET_PIXEL>(cga_driver.data())(x, y); }

int16_t block_shows(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int16_t c = raw_pixel(x1, y1);
  for (int16_t y = y1; y <= y2 && y < 200; ++y)
    for (int16_t x = x1; x <= x2 && x < 320; ++x)
      if (raw_pixel(x, y) != c) return -2;
  return c;
}

void logged_fill(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
  events.push_back({FILL, x1, y1, color, block_shows(x1, y1, x2, y2)});
  scr_op_at<SLOT_FILL_RECT>(cga_driver.data())(x1, y1, x2, y2, color);
}

int16_t logged_get(int16_t x, int16_t y) {
  const int16_t color = raw_pixel(x, y);
  events.push_back({GET, x, y, color});
  return color;
}

void logged_iterate() { events.push_back({ITERATE, eval.cur_px, eval.cur_py, 0}); }

// The end of a block, with the colour eval_block took for its old one in
// `shown`; its size is -1 in a trial of a pass, which draws nothing.
void logged_block(int16_t old) {
  const int16_t size = old >= 0 ? block_size : -1;
  const int16_t now = old >= 0 ? block_shows(tracer.blk_x, tracer.blk_y, static_cast<int16_t>(tracer.blk_x + size - 1),
                                             static_cast<int16_t>(tracer.blk_y + size - 1))
                               : -2;
  events.push_back({DONE, tracer.blk_x, tracer.blk_y, size, old, now});
}

scr_op_list logged_driver;
const scr_op* logged_list[] = {logged_driver.data(), nullptr};

struct block_marks : engine_machine {
  void SetUp() override {
    engine_machine::SetUp();
    logged_driver = cga_driver;
    logged_driver[SLOT_FILL_RECT] = scr_entry<SLOT_FILL_RECT>(logged_fill);
    logged_driver[SLOT_GET_PIXEL] = scr_entry<SLOT_GET_PIXEL>(logged_get);
    scr_driver_list = logged_list;
  }
  void TearDown() override {
    scr_driver_list = scr_default_drivers;
    iterate_watch = nullptr;
    eval_block_watch = nullptr;
    iterate_plain_only = 0;
    engine_machine::TearDown();
  }
  // The blocks of an image as eval_block draws them: a read of the corner
  // (none when it is not read) followed by its fills, with the iterates
  // between them; from the first read on, and without the blocks of trials.
  struct block {
    int16_t x, y, size, old;
    bool read;
    std::vector<event> then;
    int16_t shows_at_end;
  };
  std::vector<block> blocks(bool plain) {
    power_on();
    iterate_plain_only = plain ? 1 : 0;
    events.clear();
    iterate_watch = logged_iterate;
    eval_block_watch = logged_block;
    view_params v;
    v.contours = {10, 30, 1000};
    EXPECT_EQ(create(v), 0);
    iterate_watch = nullptr;
    eval_block_watch = nullptr;
    std::vector<block> out;
    block next{0, 0, 0, 0, false, {}, -2};
    bool started = false;
    for (const event& e : events) {
      started = started || e.kind == GET;
      if (!started) continue;
      if (e.kind == GET) {
        next.read = true;
        next.old = e.color;
      } else if (e.kind == DONE) {
        next.x = e.x;
        next.y = e.y;
        next.size = e.color;
        if (!next.read) next.old = e.shown;
        next.shows_at_end = e.now;
        if (next.size > 0) out.push_back(next);
        next = {0, 0, 0, 0, false, {}, -2};
      } else {
        next.then.push_back(e);
      }
    }
    return out;
  }
};

bool is_fill_at(const event& e, const block_marks::block& b) { return e.kind == FILL && e.x == b.x && e.y == b.y; }

// The shapes a block's drawing takes: F a fill at the block, M the mark
// (a fill in (old + 2) mod 4), I an iterate of the block.
std::string shape(const block_marks::block& b) {
  std::string out;
  for (size_t k = 0; k < b.then.size(); ++k) {
    const event& e = b.then[k];
    if (e.kind == ITERATE)
      out += e.x == b.x && e.y == b.y ? 'I' : '?';
    else if (!is_fill_at(e, b))
      out += '?';
    else
      out += k == 0 && b.then.size() > 1 && e.color == (b.old + 2) % 4 ? 'M' : 'F';
  }
  return out;
}

TEST_F(block_marks, AComputedBlockShowsTheMarkWhileItIsIterated) {
  // The plain drawing: the peak block at once, every other block marked
  // first. With the fast paths a level at hand (the peak's, a cached one,
  // a count kept, which iterate still answers) is drawn at once, and only
  // a block whose count is computed shows the mark; a block whose colour
  // is known is neither read nor marked, and drawn only when it changes
  // (the plain loop reads and draws every block).
  for (const bool plain : {true, false}) {
    std::map<std::string, long> seen, known;
    std::set<std::tuple<int16_t, int16_t, int16_t>> drawn;
    for (const block& b : blocks(plain)) {
      const bool before = !drawn.insert({b.x, b.y, b.size}).second;
      if (b.read)
        ++seen[shape(b)];
      else
        ++known[shape(b) + (before ? " again" : "")];
      EXPECT_TRUE(plain || !before || !b.read) << b.x << "," << b.y << " size " << b.size;
    }
    const std::set<std::string> allowed =
        plain ? std::set<std::string>{"F", "MF", "MIF"} : std::set<std::string>{"F", "IF", "MIF"};
    for (const auto& [s, n] : seen) EXPECT_TRUE(allowed.count(s)) << s << " x" << n << (plain ? " plain" : " fast");
    const std::set<std::string> unread = {"", "I", "F", "IF", " again", "I again"};
    for (const auto& [s, n] : known) EXPECT_TRUE(!plain && unread.contains(s)) << "'" << s << "' x" << n;
    EXPECT_GT(seen["MIF"], 0);
    if (plain) {
      EXPECT_GT(seen["MF"], 0);
    }
    if (!plain) {
      EXPECT_GT(known["I again"] + known[" again"], 0);
      EXPECT_GT(known["I"] + known[""], 0);
      EXPECT_GT(known["F"] + known["IF"], 0);
    }
  }
}

TEST_F(block_marks, AKnownColourIsTheOneTheBlockShows) {
  // Whatever eval_block takes for the old colour of a block it does not
  // read back is the colour all its pixels show: before its fill when it
  // changes, and still at its end when it does not.
  long unread = 0;
  for (const block& b : blocks(false)) {
    if (b.read) continue;
    ++unread;
    ASSERT_GE(b.old, 0);
    const event* fill = nullptr;
    for (const event& e : b.then)
      if (e.kind == FILL) fill = &e;
    EXPECT_EQ(fill ? fill->shown : b.shows_at_end, b.old) << b.x << "," << b.y << " size " << b.size;
  }
  EXPECT_GT(unread, 0);
}

}  // namespace
