// The count calls: whatever the helpers and however the calls follow one
// another (announced or not, empty ones between, lists shorter than the
// share-out and longer, jobs of no point and of the most), every point of
// a call's jobs is found once, with the plain loop's count, by the time
// the wait for the call returns, and the call itself gives out every job's
// points before it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/count_threads.h"
#include "engine/orbit.h"

namespace {

// Points of a strip across the set's edge: inside, outside and slow ones;
// each call shifts them a little, so that a count kept from an earlier
// call shows as a wrong one.
int shift;
float point_x(int i) { return -2.1f + 0.0007f * static_cast<float>((i * 7 + shift) % 4000); }
float point_y(int i) { return 0.003f * static_cast<float>((i + shift) % 97); }

std::vector<int16_t> counts;
std::vector<std::atomic<int>> finds(20000);
std::vector<int> job_start;  // the first point of each job, and the end

// Job k has k * 37 points modulo one more than a job may have.
int job_size(int k) { return k * 37 % (COUNT_JOB_MOST + 1); }

std::atomic<int> given_out;  // jobs whose points were given
int points(int job, count_point* out) {
  given_out.fetch_add(1, std::memory_order_relaxed);
  int n = 0;
  for (int i = job_start[static_cast<size_t>(job)]; i < job_start[static_cast<size_t>(job) + 1]; ++i, ++n)
    out[n] = {point_x(i), point_y(i), i};
  return n;
}

void found(int32_t i, int16_t count) {
  counts[static_cast<size_t>(i)] = count;
  finds[static_cast<size_t>(i)].fetch_add(1, std::memory_order_relaxed);
}

struct call_case {
  int jobs;
  bool soon;  // announced by count_threads_soon
};

TEST(count_threads, EveryPointOfEveryCallIsFoundOnceWithThePlainCount) {
  const call_case calls[] = {{0, true},    {200, true}, {1, true},   {0, false}, {3, true},  {2, false},
                             {200, false}, {1, true},   {150, true}, {0, true},  {60, true}, {5, false}};
  for (const int helpers : {0, 1, 3, 7}) {
    count_threads_wanted = helpers;
    count_threads_start();
    const uint64_t helped = count_threads_found;
    for (const int16_t limit : {static_cast<int16_t>(50), static_cast<int16_t>(3000)}) {
      for (const call_case& c : calls) {
        ++shift;
        job_start.assign(1, 0);
        for (int k = 0; k < c.jobs; ++k) job_start.push_back(job_start.back() + job_size(k));
        const int n = job_start.back();
        SCOPED_TRACE(testing::Message() << helpers << " helpers, limit " << limit << ", " << c.jobs << " jobs"
                                        << (c.soon ? ", announced" : ""));
        counts.assign(static_cast<size_t>(n), -1);
        for (std::atomic<int>& f : finds) f.store(0);
        if (c.soon) count_threads_soon();
        given_out.store(0);
        count_jobs({c.jobs, points, found, n}, limit);
        EXPECT_EQ(given_out.load(), c.jobs);
        count_jobs_wait();
        int wrong = 0, not_once = 0;
        for (int i = 0; i < n; ++i) {
          const int16_t plain = orbit_count_plain(point_x(i), point_y(i), limit);
          wrong += counts[static_cast<size_t>(i)] != plain;
          not_once += finds[static_cast<size_t>(i)].load() != 1;
        }
        for (size_t i = static_cast<size_t>(n); i < finds.size(); ++i) not_once += finds[i].load() != 0;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(not_once, 0);
      }
    }
    // The helpers had their share of the jobs (none when there are none).
    if (helpers == 0)
      EXPECT_EQ(count_threads_found, helped);
    else
      EXPECT_GT(count_threads_found, helped);
  }
  count_threads_wanted = -1;
}

}  // namespace
