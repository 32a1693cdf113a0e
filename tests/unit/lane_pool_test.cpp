// The lane pool: counts asked for in any order, of orbits queued, under
// way in lanes between requests, or dropped from a full queue, are the
// plain loop's counts, and every count found reaches the sink once.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/lane_pool.h"
#include "engine/orbit.h"

namespace {

std::map<std::pair<int16_t, int16_t>, std::vector<int16_t>> sunk;

void sink(int16_t px, int16_t py, float, float, int16_t count) { sunk[{px, py}].push_back(count); }

// Points of a strip across the set's edge: inside, outside and slow ones.
float point_x(int i) { return -2.1f + 0.0071f * static_cast<float>(i); }
float point_y(int i) { return 0.003f * static_cast<float>(i % 97); }

TEST(lane_pool, CountsInAnyOrderAreThePlainCounts) {
  std::mt19937 rng(7);
  for (const int16_t limit :
       {static_cast<int16_t>(2), static_cast<int16_t>(50), static_cast<int16_t>(1000), static_cast<int16_t>(20000)}) {
    for (const int queued : {0, 5, 40, 600}) {  // 600 overflows the queue
      lanes_clear();
      sunk.clear();
      for (int i = 0; i < queued; ++i) lanes_queue(static_cast<int16_t>(i), 0, point_x(i), point_y(i), i % 3 == 0);
      std::vector<int> order(queued + 20);
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::shuffle(order.begin(), order.end(), rng);
      for (const int i : order) {
        // As the count table does: a count the sink has is not asked for.
        if (sunk.contains({static_cast<int16_t>(i), static_cast<int16_t>(0)})) continue;
        const int16_t plain = orbit_count_plain(point_x(i), point_y(i), limit);
        EXPECT_EQ(lanes_count(static_cast<int16_t>(i), 0, point_x(i), point_y(i), i < queued, limit, sink), plain)
            << "point " << i << " limit " << limit << " queued " << queued;
      }
      lanes_drain(limit, sink);
      for (const auto& [pixel, counts] : sunk) {
        const int i = pixel.first;
        const int16_t plain = orbit_count_plain(point_x(i), point_y(i), limit);
        for (const int16_t c : counts) EXPECT_EQ(c, plain) << "point " << i << " limit " << limit;
        // An orbit is counted once, unless the full queue let it go and
        // it was started again when asked for.
        if (queued <= 256) {
          EXPECT_EQ(counts.size(), 1u) << "point " << i << " limit " << limit;
        }
      }
    }
  }
  lanes_clear();
}

TEST(lane_pool, OrbitsUnderWayKeepTheirStateBetweenRequests) {
  // Slow orbits fill the lanes and stay under way while many quick ones
  // are asked for; their counts still come out right.
  lanes_clear();
  sunk.clear();
  const int16_t limit = 30000;
  const float slow[][2] = {{0.25f, 0.0f},    {0.25001f, 0.0f},  {-0.75f, 0.0001f}, {-0.75001f, 0.0f}, {0.25002f, 0.0f},
                           {0.25003f, 0.0f}, {-0.75f, 0.0002f}, {0.25004f, 0.0f},  {0.25005f, 0.0f}};
  constexpr int SLOW = 9;
  for (int k = 0; k < SLOW; ++k) lanes_queue(static_cast<int16_t>(k), 1, slow[k][0], slow[k][1], false);
  // Until the queue is empty: seven lanes are busy then.
  lanes_make_room(1 << 20, limit, sink);
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(
        lanes_count(static_cast<int16_t>(100 + i), 1, 1.0f + 0.01f * static_cast<float>(i), 0.5f, false, limit, sink),
        orbit_count_plain(1.0f + 0.01f * static_cast<float>(i), 0.5f, limit));
  for (int k = SLOW - 1; k >= 0; --k) {
    const auto pixel = std::make_pair(static_cast<int16_t>(k), static_cast<int16_t>(1));
    const int16_t plain = orbit_count_plain(slow[k][0], slow[k][1], limit);
    if (!sunk.contains(pixel)) {
      EXPECT_EQ(lanes_count(static_cast<int16_t>(k), 1, slow[k][0], slow[k][1], true, limit, sink), plain);
    }
    EXPECT_EQ(sunk[pixel], std::vector<int16_t>{plain}) << slow[k][0] << "," << slow[k][1];
  }
  lanes_clear();
}

}  // namespace
