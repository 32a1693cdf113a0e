// Counts of many points at once, shared among helper threads and the
// calling one. A count depends on nothing but the point and the limit, so
// it is the same whichever thread finds it.
#pragma once
#include <cstdint>

// The points to count, 0 to n - 1: `point` gives a point, `found` takes
// its count. Both are called on any of the threads, for each point once,
// and must be safe to call for different points at the same time.
struct count_list {
  int n;
  void (*point)(int i, float& cx, float& cy);
  void (*found)(int i, int16_t count);
};

// The helper threads: -1 (the default) one for each core that is idle
// when the helpers are first started, at most count_threads_most (on a
// host that is busy already, helpers would only take turns with its other
// tasks); 0 none, every count found on this thread. Tests and benchmarks
// set it.
extern int count_threads_wanted;
constexpr int count_threads_most = 7;

// The counts that helper threads found since the program started (the
// rest were found on the calling threads), for tests and benchmarks.
extern uint64_t count_threads_found;

// The helpers count_jobs would use now (started at its first use).
int count_threads();

// Starts the helpers count_threads gives now, so that they are at hand by
// the first list: a new thread takes a millisecond or more to come up on
// some hosts.
void count_threads_start();

// A list is coming soon (count_jobs follows, whatever its length): the
// helpers asleep start to wake, if the last list was shared out, so that
// they are at hand when it comes.
void count_threads_soon();

// The count of every point of the list at the limit, on the helpers and
// this thread; returns when all are found. The steps the helpers ran are
// added to this thread's orbit_steps.
void count_jobs(const count_list& list, int16_t limit);
