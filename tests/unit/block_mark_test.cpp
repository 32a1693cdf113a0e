// The mark colour of a block being computed: through a CGA driver whose
// pixel reads and fills are logged, with every iterate logged as well.
// A block whose level must be computed shows the mark, (old + 2) mod 4,
// while it is iterated; a block whose level is at hand is drawn in its
// colour at once, and a block drawn before in the same pass, which shows
// its colour still, is neither read nor drawn again.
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
};
std::vector<event> events;

void logged_fill(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
  events.push_back({FILL, x1, y1, color});
  scr_op_at<SLOT_FILL_RECT>(cga_driver.data())(x1, y1, x2, y2, color);
}

int16_t logged_get(int16_t x, int16_t y) {
  const int16_t color = scr_op_at<SLOT_GET_PIXEL>(cga_driver.data())(x, y);
  events.push_back({GET, x, y, color});
  return color;
}

void logged_iterate() { events.push_back({ITERATE, eval.cur_px, eval.cur_py, 0}); }

// The end of a block; its size is -1 in a trial of a pass, which draws nothing.
void logged_block(int16_t old) {
  events.push_back({DONE, tracer.blk_x, tracer.blk_y, static_cast<int16_t>(old >= 0 ? block_size : -1)});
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
    block next{0, 0, 0, 0, false, {}};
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
        if (next.size > 0) out.push_back(next);
        next = {0, 0, 0, 0, false, {}};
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
  // a block whose count is computed shows the mark.
  // A block drawn before in its pass is neither read nor drawn: only its
  // iterate, answered from the count kept, shows (the plain loop reads and
  // draws every block).
  for (const bool plain : {true, false}) {
    std::map<std::string, long> seen, again;
    std::set<std::tuple<int16_t, int16_t, int16_t>> drawn;
    for (const block& b : blocks(plain)) {
      const bool before = !drawn.insert({b.x, b.y, b.size}).second;
      if (b.read)
        ++seen[shape(b)];
      else
        ++again[shape(b)];
      EXPECT_TRUE(plain || b.read != before) << b.x << "," << b.y << " size " << b.size;
    }
    const std::set<std::string> allowed =
        plain ? std::set<std::string>{"F", "MF", "MIF"} : std::set<std::string>{"F", "IF", "MIF"};
    for (const auto& [s, n] : seen) EXPECT_TRUE(allowed.count(s)) << s << " x" << n << (plain ? " plain" : " fast");
    for (const auto& [s, n] : again) EXPECT_TRUE(!plain && (s.empty() || s == "I")) << s << " x" << n;
    EXPECT_GT(seen["MIF"], 0);
    EXPECT_GT(seen[plain ? "MF" : "IF"], 0);
    if (!plain) {
      EXPECT_GT(again["I"] + again[""], 0);
    }
  }
}

}  // namespace
