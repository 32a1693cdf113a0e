// The mark colour of a block being computed: through a CGA driver whose
// pixel reads and fills are logged, with every iterate logged as well.
// A block whose level must be computed shows the mark, (old + 2) mod 4,
// while it is iterated; a block whose level is at hand is drawn in its
// colour at once.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/cga_driver.h"
#include "engine/eval.h"
#include "engine/orbit.h"
#include "engine_fixture.h"

namespace {

enum event_kind { GET, FILL, ITERATE };
struct event {
  event_kind kind;
  int16_t x, y, color;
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
    iterate_plain_only = 0;
    engine_machine::TearDown();
  }
  // The blocks of an image as eval_block draws them: a read of the corner
  // followed by its fills, with the iterates between them.
  struct block {
    int16_t x, y, old;
    std::vector<event> then;
  };
  std::vector<block> blocks(bool plain) {
    power_on();
    iterate_plain_only = plain ? 1 : 0;
    events.clear();
    iterate_watch = logged_iterate;
    view_params v;
    v.contours = {10, 30, 1000};
    EXPECT_EQ(create(v), 0);
    iterate_watch = nullptr;
    std::vector<block> out;
    for (const event& e : events) {
      if (e.kind == GET)
        out.push_back({e.x, e.y, e.color, {}});
      else if (!out.empty())
        out.back().then.push_back(e);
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
  for (const bool plain : {true, false}) {
    std::map<std::string, long> seen;
    for (const block& b : blocks(plain)) ++seen[shape(b)];
    const std::set<std::string> allowed =
        plain ? std::set<std::string>{"F", "MF", "MIF"} : std::set<std::string>{"F", "IF", "MIF"};
    for (const auto& [s, n] : seen) EXPECT_TRUE(allowed.count(s)) << s << " x" << n << (plain ? " plain" : " fast");
    EXPECT_GT(seen["MIF"], 0);
    EXPECT_GT(seen[plain ? "MF" : "IF"], 0);
  }
}

}  // namespace
