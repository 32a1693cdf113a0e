// The pair store: the pool and its free list, key order, the list walks
// from the finger, and lists written to a picture file and read back.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <tuple>

#include "engine/pair_store.h"
#include "engine_fixture.h"
#include "files/pid_file.h"

namespace {

struct pair_store : engine_machine {
  void SetUp() override {
    engine_machine::SetUp();
    power_on("k");
    pair_pool_reset();
  }
  // A new element with end 1 at (x1, y1) and end 2 at (x2, y2).
  static int16_t make(int16_t y1, int16_t x1 = 0, int16_t y2 = 0, int16_t x2 = 0) {
    pair_alloc();
    pair_fill(x1, y1, 1, x2, y2, 0);
    return pairs.pe_cur;
  }
  // Inserts e into the list of the finger and stores the finger back.
  static void insert(int16_t& finger, int16_t e) {
    pairs.pe_cur = e;
    pairs.pe_cursor = finger;
    list_insert();
    finger = pairs.pe_cursor;
  }
  // The y1 keys of the list, smallest first.
  static std::vector<int16_t> keys(int16_t finger) {
    std::vector<int16_t> out;
    pairs.pe_cursor = finger;
    list_first();
    for (int16_t e = pairs.pe_cursor; e != 0; e = pairs.pe_next[e]) out.push_back(pairs.pe_y1[e]);
    return out;
  }
  static std::vector<int16_t> free_list() {
    std::vector<int16_t> out;
    for (int16_t e = pairs.PLFREE; e != 0; e = pairs.pe_next[e]) out.push_back(e);
    return out;
  }
};

TEST_F(pair_store, PoolOf32766ElementsThenTheFatalStop) {
  for (int i = 1; i <= PAIR_POOL_SIZE - 1; ++i) {
    pair_alloc();
    ASSERT_EQ(pairs.pe_cur, i);
  }
  EXPECT_EQ(pairs.pe_top, PAIR_POOL_SIZE);
  EXPECT_EQ(exit_code([] { pair_alloc(); }), 1);
  EXPECT_NE(transcript().find("PAIR ELEMENTS EXHAUSTED\r\nFATAL ERROR - "), std::string::npos);
}

TEST_F(pair_store, ReleasedElementsAreReusedLastReleasedFirst) {
  for (int i = 0; i < 10; ++i) pair_alloc();
  pair_release(5);
  pair_release(9);
  pair_alloc();
  EXPECT_EQ(pairs.pe_cur, 9);
  pair_alloc();
  EXPECT_EQ(pairs.pe_cur, 5);
  pair_alloc();
  EXPECT_EQ(pairs.pe_cur, 11);  // then the high-water mark again
}

TEST_F(pair_store, KeyOrderIsY1X1Y2X2) {
  struct row {
    int16_t a[4], b[4];  // y1 x1 y2 x2
    int sign;
  } rows[] = {
      {{2, 9, 0, 0}, {3, 0, 0, 0}, -1},   // y1 first
      {{3, 1, 0, 0}, {3, 0, 9, 9}, 1},    // then x1
      {{3, 0, 4, 0}, {3, 0, 5, -9}, -1},  // then y2
      {{3, 0, 4, -2}, {3, 0, 4, -3}, 1},  // then x2
      {{-512, -512, 0, 0}, {0, 0, -512, -512}, -1},
      {{7, 7, 7, 7}, {7, 7, 7, 7}, 0},
      // Fields far apart: the 16-bit difference wraps, and decides.
      {{20000, 0, 0, 0}, {-20000, 0, 0, 0}, -1},
      {{3, -30000, 0, 0}, {3, 30000, 0, 0}, 1},
  };
  for (const row& r : rows) {
    pairs.pe_cmp_a = make(r.a[0], r.a[1], r.a[2], r.a[3]);
    pairs.pe_cmp_b = make(r.b[0], r.b[1], r.b[2], r.b[3]);
    pair_compare();
    EXPECT_EQ((pairs.pe_cmp > 0) - (pairs.pe_cmp < 0), r.sign);
  }
}

TEST_F(pair_store, InsertKeepsKeyOrderAndTheFingerOnTheNewElement) {
  int16_t list = 0;
  const int16_t first = make(5);
  insert(list, first);
  EXPECT_EQ(list, first);
  EXPECT_EQ(pairs.pe_prev[first], 0);
  EXPECT_EQ(pairs.pe_next[first], 0);
  const int16_t top = make(9);
  insert(list, top);
  EXPECT_EQ(list, top);
  EXPECT_EQ(pairs.pe_next[first], top);
  for (int16_t y : {1, 7, 3, 12, 6}) insert(list, make(y));
  EXPECT_EQ(keys(list), (std::vector<int16_t>{1, 3, 5, 6, 7, 9, 12}));

  pairs.pe_cur = make(5);
  pairs.pe_cursor = list;
  EXPECT_EQ(exit_code([] { list_insert(); }), 1);
  EXPECT_NE(transcript().find("inserting duplicate\r\nFATAL ERROR - "), std::string::npos);
}

TEST_F(pair_store, SeekAndFindAtTheEnds) {
  int16_t list = 0;
  pairs.pe_cur = make(4);
  pairs.pe_cursor = list;
  list_find();
  EXPECT_EQ(pairs.pe_cmp, 1);
  EXPECT_EQ(pairs.pe_found, 0);

  for (int16_t y : {2, 4, 6}) insert(list, make(y));
  const int16_t largest = list;
  pairs.pe_cursor = list;
  list_first();
  const int16_t smallest = pairs.pe_cursor;
  EXPECT_EQ(pairs.pe_below, 0);

  struct row {
    int16_t key, from, cursor, below, found;
    bool dup;
  } rows[] = {
      {9, smallest, 0, largest, largest, false},   // above all, walking up
      {1, largest, smallest, 0, smallest, false},  // below all, walking down
      {4, largest, pairs.pe_next[smallest], smallest, pairs.pe_next[smallest], true},
      {5, smallest, largest, pairs.pe_next[smallest], largest, false},
  };
  for (const row& r : rows) {
    pairs.pe_cur = make(r.key);
    pairs.pe_cursor = r.from;
    list_find();
    EXPECT_EQ(pairs.pe_cursor, r.cursor) << r.key;
    EXPECT_EQ(pairs.pe_below, r.below) << r.key;
    EXPECT_EQ(pairs.pe_found, r.found) << r.key;
    EXPECT_EQ(pairs.pe_cmp == 0, r.dup) << r.key;
  }
}

// A list orders its keys field by field as signed numbers, the extremes of
// each field included, whatever order they come in and wherever the
// finger is; each is found again, from either end.
TEST_F(pair_store, ListsOrderEveryFieldAsSignedNumbers) {
  using key = std::tuple<int16_t, int16_t, int16_t, int16_t>;  // y1, x1, y2, x2
  const int16_t lo = -32768, hi = 32767;
  std::vector<key> wanted = {
      {lo, 0, 0, 0}, {hi, 0, 0, 0}, {-1, 0, 0, 0},   {0, 0, 0, 0},     {0, lo, 0, 0},    {0, hi, 0, 0},
      {0, -1, 0, 0}, {0, 0, lo, 0}, {0, 0, hi, 0},   {0, 0, -1, 0},    {0, 0, 0, lo},    {0, 0, 0, hi},
      {0, 0, 0, -1}, {0, 0, 0, 1},  {1, lo, hi, lo}, {-1, hi, lo, hi}, {200, 5, 201, 5}, {200, 5, 199, 5},
  };
  std::vector<key> order = wanted;
  std::mt19937 rng(7);
  std::shuffle(order.begin(), order.end(), rng);
  int16_t list = 0;
  for (const auto& [y1, x1, y2, x2] : order) insert(list, make(y1, x1, y2, x2));
  std::sort(wanted.begin(), wanted.end());
  std::vector<key> in_list;
  const int16_t first = list_first_of(list);
  int16_t last = 0;
  for (int16_t e = first; e != 0; e = pairs.pe_next[e]) {
    in_list.emplace_back(pairs.pe_y1[e], pairs.pe_x1[e], pairs.pe_y2[e], pairs.pe_x2[e]);
    last = e;
  }
  EXPECT_EQ(in_list, wanted);
  for (const auto& [y1, x1, y2, x2] : wanted)
    for (int16_t from : {first, last}) {
      pairs.pe_cur = make(y1, x1, y2, x2);
      pairs.pe_cursor = from;
      list_find();
      EXPECT_EQ(pairs.pe_cmp, 0) << y1 << " " << x1 << " " << y2 << " " << x2;
      pair_release(pairs.pe_cur);
    }
}

TEST_F(pair_store, UnlinkMovesTheCursorToTheSuccessorOrThePredecessor) {
  int16_t list = 0;
  const int16_t a = make(1), b = make(2), c = make(3);
  for (int16_t e : {a, b, c}) insert(list, e);
  pairs.pe_cursor = b;
  list_unlink();
  EXPECT_EQ(pairs.pe_cur, b);
  EXPECT_EQ(pairs.pe_cursor, c);
  EXPECT_EQ(pairs.pe_next[a], c);
  EXPECT_EQ(pairs.pe_prev[c], a);
  pairs.pe_cursor = c;
  list_unlink();  // the largest: the cursor goes to its predecessor
  EXPECT_EQ(pairs.pe_cursor, a);
  EXPECT_EQ(pairs.pe_next[a], 0);
  list_unlink();  // the only one
  EXPECT_EQ(pairs.pe_cursor, 0);
  EXPECT_EQ(pairs.pe_cur, a);

  list = 0;
  for (int16_t y : {5, 6, 7}) insert(list, make(y));
  pairs.pe_cursor = list;
  pairs.pe_cur = 77;
  list_remove();
  EXPECT_EQ(pairs.pe_cur, 77);  // list_remove keeps pe_cur
  EXPECT_EQ(keys(pairs.pe_cursor), (std::vector<int16_t>{5, 6}));
  list_free_all();
  EXPECT_EQ(pairs.pe_cursor, 0);
  EXPECT_EQ(free_list().size(), 3u);
}

TEST_F(pair_store, CancelReleasesBothTwinsOrChangesNothing) {
  int16_t list = 0;
  for (int16_t y : {1, 2, 3}) insert(list, make(y));
  const int16_t finger = list;
  const int16_t lone = make(8);
  pairs.pe_cursor = list;
  list_cancel();
  EXPECT_EQ(pairs.pe_cur, lone);
  EXPECT_EQ(keys(finger), (std::vector<int16_t>{1, 2, 3}));
  EXPECT_TRUE(free_list().empty());

  pairs.pe_cursor = list;
  list_first();
  const int16_t twin = pairs.pe_next[pairs.pe_cursor];
  const int16_t other = make(2);
  pairs.pe_cursor = list;
  list_cancel();
  EXPECT_EQ(pairs.pe_cur, 0);
  EXPECT_EQ(keys(pairs.pe_cursor), (std::vector<int16_t>{1, 3}));
  EXPECT_EQ(free_list(), (std::vector<int16_t>{other, twin}));
}

TEST_F(pair_store, CloneAndSwap) {
  pairs.pe_cmp_a = make(4, 3, 2, 1);
  pairs.pe_l1[pairs.pe_cmp_a] = 7;
  pairs.pe_l2[pairs.pe_cmp_a] = 6;
  pair_clone();
  const int16_t c = pairs.pe_cur;
  EXPECT_NE(c, pairs.pe_cmp_a);
  pair_swap_ends();
  EXPECT_EQ(pairs.pe_y1[c], 2);
  EXPECT_EQ(pairs.pe_x1[c], 1);
  EXPECT_EQ(pairs.pe_l1[c], 6);
  EXPECT_EQ(pairs.pe_y2[c], 4);
  EXPECT_EQ(pairs.pe_x2[c], 3);
  EXPECT_EQ(pairs.pe_l2[c], 7);
}

TEST_F(pair_store, ListsGoToTheFileRotatedToEndWithTheFingerAndComeBack) {
  set_block_size(2);
  int16_t list = 0, two = 0;
  for (int16_t y : {2, 4, 6, 8}) {
    insert(list, make(y, -2, y, 0));
    if (y == 4) two = list;
  }
  out_name = "LISTS.PID";
  pid_create();
  pairs.pe_cursor = two;
  list_write();
  EXPECT_EQ(pairs.pe_cursor, two);
  pairs.pe_cursor = 0;
  list_write();  // an empty list is the 0 alone
  pid_finish();

  in_name = "LISTS.PID";
  pid_open();
  ASSERT_EQ(open_failed, 0);
  std::vector<int16_t> order;
  while (get_control() != 0) {
    EXPECT_EQ(get_x(), -2);  // -B goes out as -1 in block units
    order.push_back(get_y());
    EXPECT_EQ(get_value(), 1);
    EXPECT_EQ(get_x(), 0);
    get_y();
    EXPECT_EQ(get_value(), 0);
  }
  EXPECT_EQ(order, (std::vector<int16_t>{6, 8, 2, 4}));
  EXPECT_EQ(get_control(), 0);
  pid_close_input();

  pair_pool_reset();
  pid_open();
  list_read();
  EXPECT_EQ(pairs.pe_y1[pairs.pe_cursor], 4);  // the same finger
  EXPECT_EQ(keys(pairs.pe_cursor), (std::vector<int16_t>{2, 4, 6, 8}));
  list_read();
  EXPECT_EQ(pairs.pe_cursor, 0);
  pid_close_input();
}

// A list long enough that a walk along it is long gets an index; every
// seek, insertion, first element and removal then gives what the walk
// gives (the smallest element not below the key, the one before it), for
// keys spread wherever the finger is, until the emptied list frees its tree.
TEST_F(pair_store, LongListsAreIndexedAndGiveWhatTheWalkGives) {
  std::mt19937 rng(18);
  using key = std::tuple<int16_t, int16_t, int16_t, int16_t>;  // y1, x1, y2, x2
  std::map<key, int16_t> model;
  auto key_of = [](int16_t e) { return key{pairs.pe_y1[e], pairs.pe_x1[e], pairs.pe_y2[e], pairs.pe_x2[e]}; };
  auto random_pair = [&] {
    const int16_t e = make(static_cast<int16_t>(rng() % 400 - 200), static_cast<int16_t>(rng() % 640 - 320));
    pairs.pe_y2[e] = static_cast<int16_t>(pairs.pe_y1[e] + static_cast<int16_t>(rng() % 3) - 1);
    pairs.pe_x2[e] = static_cast<int16_t>(pairs.pe_x1[e] + static_cast<int16_t>(rng() % 3) - 1);
    return e;
  };
  // What the walk finds for the key of e: the element and the one before.
  auto expected = [&](int16_t e) {
    auto it = model.lower_bound(key_of(e));
    const int16_t c = it == model.end() ? 0 : it->second;
    const int16_t n = it == model.begin() ? 0 : std::prev(it)->second;
    return std::pair<int16_t, int16_t>{c, n};
  };
  int16_t finger = 0;
  long indexed_ops = 0;
  for (int step = 0; step < 60000; ++step) {
    const unsigned op = model.size() < 3000 ? rng() % 3 : rng() % 5;
    if (op <= 1) {  // insert a new key, or find one that is there already
      const int16_t e = random_pair();
      const auto [c, n] = expected(e);
      pairs.pe_cur = e;
      pairs.pe_cursor = finger;
      list_find();
      ASSERT_EQ(pairs.pe_cursor, c) << step;
      ASSERT_EQ(pairs.pe_below, n) << step;
      ASSERT_EQ(pairs.pe_found, c != 0 ? c : n) << step;
      if (pairs.pe_cmp != 0) {
        list_link();
        model[key_of(e)] = e;
        finger = pairs.pe_cursor;
      } else {
        finger = pairs.pe_found;
        pair_release(e);
      }
    } else if (op == 2 && !model.empty()) {  // the first element
      pairs.pe_cursor = finger;
      list_first();
      ASSERT_EQ(pairs.pe_cursor, model.begin()->second) << step;
      finger = pairs.pe_cursor;
    } else if (!model.empty()) {  // take out an element anywhere
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      const int16_t e = it->second;
      const int16_t next = std::next(it) != model.end() ? std::next(it)->second : 0;
      const int16_t before = it != model.begin() ? std::prev(it)->second : 0;
      pairs.pe_cursor = e;
      list_remove();
      model.erase(it);
      ASSERT_EQ(pairs.pe_cursor, next != 0 ? next : before) << step;
      finger = pairs.pe_cursor;
    }
    if (finger != 0 && pairs.pe_tree[finger] != 0) ++indexed_ops;
  }
  EXPECT_GT(indexed_ops, 40000);
  // The list in order, every element in the tree, then emptied.
  std::vector<int16_t> in_order;
  pairs.pe_cursor = finger;
  list_first();
  for (int16_t e = pairs.pe_cursor; e != 0; e = pairs.pe_next[e]) in_order.push_back(e);
  std::vector<int16_t> wanted;
  for (const auto& [k, e] : model) wanted.push_back(e);
  EXPECT_EQ(in_order, wanted);
  const int16_t tree = pairs.pe_tree[finger];
  ASSERT_NE(tree, 0);
  for (int16_t e : in_order) EXPECT_EQ(pairs.pe_tree[e], tree);
  // The tree holds the list in order and stays balanced: the heights of
  // two subtrees differ by one at most, so a seek is a few steps.
  std::vector<int16_t> walked;
  std::function<int(int16_t)> height = [&](int16_t t) -> int {
    if (t == 0) return 0;
    const int l = height(pairs.pe_left[t]);
    walked.push_back(t);
    const int r = height(pairs.pe_right[t]);
    EXPECT_LE(std::abs(l - r), 1) << t;
    EXPECT_EQ(pairs.pe_height[t], std::max(l, r) + 1) << t;
    return std::max(l, r) + 1;
  };
  EXPECT_LE(height(pairs.tree_root[tree]), 1.45 * std::log2(static_cast<double>(in_order.size()) + 2));
  EXPECT_EQ(walked, in_order);
  pairs.pe_cursor = finger;
  list_free_all();
  EXPECT_EQ(pairs.tree_root[tree], 0);
}

// A list read back in the rotated order it was written in costs a step an
// element, the start again from its smallest element included: a real
// stopped picture's lists are read without an index.
TEST_F(pair_store, ListReadInRotatedOrderNeedsNoIndex) {
  set_block_size(1);
  out_name = "LONG.PID";
  pid_create();
  const int count = 3000, finger_at = 1000;
  for (int k = 0; k < count; ++k) {
    const int16_t y = static_cast<int16_t>((finger_at + 1 + k) % count);
    put_control(-1);
    put_x(0), put_y(y), put_value(1), put_x(1), put_y(y), put_value(0);
  }
  put_control(0);
  pid_finish();
  in_name = "LONG.PID";
  pid_open();
  ASSERT_EQ(open_failed, 0);
  list_read();
  pid_close_input();
  EXPECT_EQ(pairs.pe_y1[pairs.pe_cursor], finger_at);
  EXPECT_EQ(pairs.pe_tree[pairs.pe_cursor], 0);
  const int16_t finger = pairs.pe_cursor;
  const std::vector<int16_t> read = keys(finger);
  // The walk from the finger down to the first element gives no index.
  EXPECT_EQ(pairs.pe_tree[finger], 0);
  ASSERT_EQ(read.size(), static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) EXPECT_EQ(read[static_cast<size_t>(k)], k);
}

TEST_F(pair_store, ReadingADuplicateFromAFileIsFatal) {
  set_block_size(1);
  out_name = "DUP.PID";
  pid_create();
  for (int i = 0; i < 2; ++i) {
    put_control(-1);
    for (int16_t v : {1, 2}) put_x(v), put_y(v), put_value(v);
  }
  put_control(0);
  pid_finish();
  in_name = "DUP.PID";
  pid_open();
  EXPECT_EQ(exit_code([] { list_read(); }), 1);
  EXPECT_NE(transcript().find("inserting duplicate"), std::string::npos);
}

TEST_F(pair_store, AuditCountsElementsOnNoList) {
  pairs.oldopl = pairs.ucopl = pairs.oplt = pairs.opl = pairs.fpl = pairs.apl = 0;
  insert(pairs.opl, make(1));
  insert(pairs.apl, make(2));
  pair_release(make(3));
  list_audit('a');
  EXPECT_EQ(transcript(), "*a");
  make(4);  // held by nobody
  EXPECT_EQ(exit_code([] { list_audit('b'); }), 1);
  EXPECT_NE(transcript().find("*b1 lost nodes"), std::string::npos);
}

TEST_F(pair_store, DumpListsEveryListAndWaitsForAKey) {
  pairs.oldopl = pairs.ucopl = pairs.oplt = pairs.opl = pairs.fpl = pairs.apl = 0;
  set_block_size(2);
  insert(pairs.fpl, make(4, 2, 4, 0));
  insert(pairs.fpl, make(6, 2, 6, 0));
  list_dump();
  const std::string& t = transcript();
  EXPECT_NE(t.find("oldopl:\r\nucopl:\r\noplt:\r\nopl:\r\nfpl:\r\n  1(0 2:0 2 0,1 2 1)----\r\n *2(1 0:0 3 0,1 3 "
                   "1)----\r\napl:\r\nPLFREE:\r\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(kbd_key, 0);
}

}  // namespace
