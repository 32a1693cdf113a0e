// Counts of many points at once, shared among helper threads and the
// calling one. A count depends on nothing but the point and the limit, so
// it is the same whichever thread finds it.
#pragma once
#include <cstdint>

// A point to count, and the word by which `found` knows it.
struct count_point {
  float cx, cy;
  int32_t tag;
};
// The most points a job gives.
constexpr int COUNT_JOB_MOST = 128;

// The jobs whose points are to be counted, 0 to n - 1: `points` puts a
// job's points into `out` (COUNT_JOB_MOST at most) and says how many,
// `found` takes the count of a point. Both are called on any of the
// threads, `points` for each job once and `found` for each point once,
// and must be safe to call for different jobs at the same time. `about`,
// about how many points the jobs give, says whether the helpers are worth
// waking.
struct count_list {
  int n;
  int (*points)(int job, count_point* out);
  void (*found)(int32_t tag, int16_t count);
  int about;
};

// The helper threads: -1 (the default) one for each core that is idle
// when the helpers are first started, at most count_threads_most (on a
// host that is busy already, helpers would only take turns with its other
// tasks); 0 none, every count found on this thread. Tests and benchmarks
// set it.
extern int count_threads_wanted;
constexpr int count_threads_most = 7;

// The jobs that helper threads did since the program started (the rest
// were done on the calling threads), for tests and benchmarks.
extern uint64_t count_threads_found;

// The helpers count_jobs would use now (started at its first use).
int count_threads();

// Starts the helpers count_threads gives now, so that they are at hand by
// the first list: a new thread takes a millisecond or more to come up on
// some hosts. The first of them starts the disk's thread as well.
void count_threads_start();

// A list is coming soon (count_jobs follows, whatever its length): the
// helpers asleep start to wake, if the last list was shared out, so that
// they are at hand when it comes.
void count_threads_soon();

// The count of every point of the list's jobs at the limit, on the
// helpers and this thread. Returns when every job's points are given out
// and this thread's are found; the helpers may still call `found` until
// count_jobs_wait, which the next call makes first.
void count_jobs(const count_list& list, int16_t limit);
// Returns when every point of the last call is found. The steps the
// helpers ran for it are then added to this thread's orbit_steps.
void count_jobs_wait();
// The count a `found` of the last call writes at `where` (atomically),
// once it is no longer `pending` there.
int16_t count_jobs_await(const int16_t* where, int16_t pending);
