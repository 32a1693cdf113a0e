// The helper threads of count_jobs. Each thread, this one too, steps a
// batch of its own and takes the next jobs as its lanes come free, a few
// at a time, so that a thread that drew the long orbits does not hold the
// others up. The helpers sleep between calls; they are started by
// count_threads_start, or else at the first call that has any, and live as
// long as the process. A call announced by count_threads_soon finds them
// awake: the caller wakes one, each one woken wakes two more, and they
// look for the call while the caller gets ready for it; the caller wakes
// only those still asleep when the call comes, and waits for none.
//
// A call returns once every job is given out with its points; the orbits
// still under way in the caller's lanes then are left to helpers that
// are still at work, and the helpers' last counts are waited for by
// count_jobs_wait (or the next call), so that the caller may go on while
// the longest orbits run. Helpers that did no job are never waited for:
// one that wakes late takes nothing from a call that is over, because the
// list's next job is known by the call's number too.
#include "engine/count_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/orbit.h"
#include "machine/disk_worker.h"
#include "machine/host_cores.h"

int count_threads_wanted = -1;
uint64_t count_threads_found;

namespace {

// Jobs taken from the list at a time: a share of what is left, so that
// the threads seldom meet on the list's counter, and at the end one, so
// that the last orbits are spread over every thread.
constexpr int TAKE = 1;
constexpr int SHARES = 4;  // a take is at most 1 / (SHARES * threads) of the rest
// Lists of fewer points are counted on the calling thread alone: waking
// the helpers would cost more than they save.
constexpr int SHARED_FROM = 64;
// How long the calling thread looks at the count of its call's jobs done
// before it sleeps until they are all done.
constexpr std::chrono::microseconds SPIN_FOR{200};
// How long a helper woken ahead looks for the call before it sleeps again.
constexpr std::chrono::microseconds LOOK_AHEAD_FOR{2000};

void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Held for a few loads or stores, never across a call or a wait: the
// helpers that look for a call take it all at once, where a mutex would
// put them to sleep one after the other.
struct spin_lock {
  std::atomic_flag held;
  void lock() {
    while (held.test_and_set(std::memory_order_acquire))
      while (held.test(std::memory_order_relaxed)) spin_pause();
  }
  void unlock() { held.clear(std::memory_order_release); }
};

struct helper_pool {
  std::mutex lock;
  std::condition_variable wake, finished;
  int helpers = 0;  // started, or being started
  // The helpers started together at the first call: the calling thread
  // starts the first, and helper i the helpers 2i + 1 and 2i + 2, so that
  // the call's thread spends one thread's start, not all of them.
  std::atomic<int> tree{0};
  // Raised by count_threads_soon (under lock): the helpers asleep wake
  // one another and look for the call that follows.
  uint32_t ahead = 0;
  // The call under way: its number (changed under lock and call_lock),
  // its list (under call_lock), and what the helpers have done of it.
  spin_lock call_lock;
  std::atomic<uint32_t> call{0};
  count_list list{0, nullptr, nullptr, 0};
  int16_t limit = 0;
  int sharing = 0;  // the helpers that take part, the first ones started
  int takers = 1;   // the threads that take part: the helpers and the caller
  // What is left of the call: its jobs not done and the orbits the caller
  // left not yet found; and the helpers' steps. Taken from by each thread
  // done with the call, the steps first, the rest last (after the counts
  // were given to `found`), so that a look at `left` alone says all is
  // there; the caller adds the orbits it leaves before it takes its jobs.
  std::atomic<int> left{0};
  std::atomic<uint64_t> steps{0};
  // The caller's: a call whose helpers may still be counting, and the jobs
  // the caller did of it.
  bool waiting = false;
  int waiting_n = 0, caller_done = 0;
  // The orbits the caller left, for the call `hand_call` (under
  // hand_lock, as is `working`, the helpers in that call's work);
  // `handed` says how many there are without the lock.
  spin_lock hand_lock;
  uint32_t hand_call = 0;
  int working = 0, hand_n = 0;
  struct left_orbit {
    orbit_lane orbit;
    int32_t tag;
  } hand[ORBIT_LANES];
  std::atomic<int> handed{0};
  // The next job of the list, with the number of the call in the high
  // half; last, on a cache line of its own, which the takes alone write.
  alignas(64) std::atomic<uint64_t> next{0};
  // Jobs whose points were given out: all of them, and none is left
  // whose points look unknown.
  alignas(64) std::atomic<int> given{0};
};
// Never destroyed: helpers may still sleep on it when the process ends.
helper_pool& pool = *new helper_pool;

// The first of the next few jobs of call `call`'s list of n, in [first,
// end); false when that call has none left.
bool take(uint32_t call, int n, int takers, int& first, int& end) {
  uint64_t v = pool.next.load(std::memory_order_relaxed);
  int size = TAKE;
  for (;;) {
    first = static_cast<int>(static_cast<uint32_t>(v));
    if (static_cast<uint32_t>(v >> 32) != call || first >= n) return false;
    size = std::max(TAKE, (n - first) / (SHARES * takers));
    if (pool.next.compare_exchange_weak(v, v + static_cast<uint64_t>(size), std::memory_order_relaxed)) break;
  }
  end = std::min(first + size, n);
  return true;
}

// The caller's orbits under way, left to the helpers still at work on
// the call; false when none is (the caller counts them itself).
bool leave_orbits(uint32_t call, orbit_batch& b, const int32_t* tag_of) {
  const std::lock_guard<spin_lock> g(pool.hand_lock);
  if (pool.hand_call != call || pool.working == 0) return false;
  for (uint32_t on = b.active; on != 0; on &= on - 1) {
    const int k = __builtin_ctz(on);
    pool.hand[pool.hand_n++] = {orbit_batch_lift(b, k), tag_of[k]};
  }
  pool.left.fetch_add(pool.hand_n, std::memory_order_relaxed);
  pool.handed.store(pool.hand_n, std::memory_order_relaxed);
  return true;
}

// Orbits the caller left, into the helper's free lanes; the lanes taken.
uint32_t take_orbits(uint32_t call, orbit_batch& b, int32_t* tag_of) {
  const std::lock_guard<spin_lock> g(pool.hand_lock);
  uint32_t taken = 0;
  if (pool.hand_call != call) return 0;
  for (uint32_t free = ~b.active & ((1u << ORBIT_LANES) - 1); free != 0 && pool.hand_n > 0; free &= free - 1) {
    const int k = __builtin_ctz(free);
    const helper_pool::left_orbit& o = pool.hand[--pool.hand_n];
    orbit_batch_place(b, k, o.orbit);
    tag_of[k] = o.tag;
    taken |= 1u << k;
  }
  pool.handed.store(pool.hand_n, std::memory_order_relaxed);
  return taken;
}

// A helper comes to the call's work, or goes: it goes only when no orbit
// the caller left is waiting for a lane.
void come_to_work(uint32_t call) {
  const std::lock_guard<spin_lock> g(pool.hand_lock);
  pool.working += pool.hand_call == call;
}
bool go_from_work(uint32_t call) {
  const std::lock_guard<spin_lock> g(pool.hand_lock);
  if (pool.hand_call != call) return true;
  if (pool.hand_n > 0) return false;
  --pool.working;
  return true;
}

// Counts the points of the list's jobs until none is left: on a helper,
// with the orbits the caller left as well; on the caller (`caller`), up to
// when it can leave its orbits to the helpers. What it did: the jobs, and
// the orbits left that it found.
int work(uint32_t call, const count_list& list, int16_t limit, int takers, bool caller) {
  orbit_batch b;
  int32_t tag_of[ORBIT_LANES];
  uint32_t taken = 0;  // lanes of orbits the caller left
  count_point job[COUNT_JOB_MOST];
  int from = 0, first = 0, end = 0, done = 0, given = 0, loaded = 0;
  if (!caller) come_to_work(call);
  for (;;) {
    for (uint32_t free = ~b.active & ((1u << ORBIT_LANES) - 1); free != 0; free &= free - 1) {
      while (loaded == given) {
        if (first == end) {
          if (!take(call, list.n, takers, from, end)) break;
          first = from;
        }
        given = list.points(first++, job);
        loaded = 0;
        ++done;
        // A take's points all given out (the last takes are of one job).
        if (first == end) pool.given.fetch_add(end - from, std::memory_order_release);
      }
      if (loaded == given) {
        // The list has no job left.
        if (caller) {
          if (b.active != 0 && leave_orbits(call, b, tag_of)) return done;
        } else if (pool.handed.load(std::memory_order_relaxed) != 0) {
          taken |= take_orbits(call, b, tag_of);
        }
        break;
      }
      const int k = __builtin_ctz(free);
      orbit_batch_load(b, k, job[loaded].cx, job[loaded].cy);
      tag_of[k] = job[loaded++].tag;
    }
    if (b.active == 0) {
      if (caller || go_from_work(call)) return done;
      continue;
    }
    int16_t got[ORBIT_LANES];
    for (uint32_t found = orbit_batch_run(b, limit, got); found != 0; found &= found - 1) {
      const int k = __builtin_ctz(found);
      list.found(tag_of[k], got[k]);
      if (taken >> k & 1) {
        taken &= ~(1u << k);
        ++done;
      }
    }
  }
}

void helper_main(int index);

// False when the thread cannot be had: its share is left to the others.
bool start_helper(int index) {
  try {
    std::thread(helper_main, index).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Looks at `done` until it is true, for `at_most`; what it is then.
template <typename Done>
bool look_until(Done done, std::chrono::microseconds at_most) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (!done() && std::chrono::steady_clock::now() < until)
    for (int look = 0; look < 16 && !done(); ++look) spin_pause();
  return done();
}

// A helper that finishes a call late sees the next one at once, without
// a wake: it takes part only if that call shares with it.
void helper_main(int index) {
  const int tree = pool.tree.load(std::memory_order_relaxed);
  for (const int next : {2 * index + 1, 2 * index + 2})
    if (next < tree) start_helper(next);
  // The disk's thread too, which the program's thread would otherwise
  // start at its first write.
  if (index == 0) disk_worker_start();
  uint32_t seen = 0, ahead_seen = 0;
  for (;;) {
    bool ahead;
    {
      std::unique_lock<std::mutex> g(pool.lock);
      pool.wake.wait(g, [&] { return pool.call.load(std::memory_order_relaxed) != seen || pool.ahead != ahead_seen; });
      ahead = pool.call.load(std::memory_order_relaxed) == seen;
      ahead_seen = pool.ahead;
    }
    if (ahead) {
      // Two more are woken (a wake takes long to arrive here, and costs
      // the one who gives it), and the call is looked for.
      pool.wake.notify_one();
      pool.wake.notify_one();
      auto came = [seen] { return pool.call.load(std::memory_order_acquire) != seen; };
      if (!look_until(came, LOOK_AHEAD_FOR)) continue;
    }
    count_list list;
    int16_t limit;
    int takers;
    bool taking_part;
    {
      const std::lock_guard<spin_lock> g(pool.call_lock);
      seen = pool.call.load(std::memory_order_relaxed);
      list = pool.list;
      limit = pool.limit;
      takers = pool.takers;
      taking_part = index < pool.sharing;
    }
    if (!taking_part) continue;
    const uint64_t steps_before = orbit_steps;
    const int done = work(seen, list, limit, takers, false);
    if (done == 0) continue;
    // Told without the lock: the calling thread that looks sees it
    // without waiting for the helpers' turns on the lock.
    pool.steps.fetch_add(orbit_steps - steps_before, std::memory_order_relaxed);
    if (pool.left.fetch_sub(done, std::memory_order_release) == done) {
      // Under the lock: a caller that gave up looking sleeps only with it.
      const std::lock_guard<std::mutex> g(pool.lock);
      pool.finished.notify_one();
    }
  }
}

}  // namespace

int count_threads() {
  if (count_threads_wanted >= 0) return std::min(count_threads_wanted, count_threads_most);
  // Looked at once, when the helpers are first started.
  static const int idle = host_idle_cores();
  return std::min(idle, count_threads_most);
}

// The helpers not yet started, up to `helpers` (under the lock).
static void start_helpers(int helpers) {
  if (pool.helpers == 0 && helpers > 0) {
    pool.tree.store(helpers, std::memory_order_relaxed);
    pool.helpers = start_helper(0) ? helpers : 0;
  }
  while (pool.helpers < helpers && start_helper(pool.helpers)) ++pool.helpers;
}

void count_threads_start() {
  const int helpers = count_threads();
  std::lock_guard<std::mutex> g(pool.lock);
  start_helpers(helpers);
}

void count_threads_soon() {
  if (count_threads() == 0) return;
  {
    const std::lock_guard<std::mutex> g(pool.lock);
    if (pool.helpers == 0 || pool.sharing == 0) return;
    ++pool.ahead;
  }
  pool.wake.notify_one();
}

void count_jobs_wait() {
  if (!pool.waiting) return;
  pool.waiting = false;
  const int n = pool.waiting_n;
  // The helpers are on their last points by now: a sleep here would wait
  // for a wake-up, which comes later than they finish. Only a long wait
  // (a helper put aside by a busy machine) is slept.
  auto all_done = [] { return pool.left.load(std::memory_order_acquire) == 0; };
  if (!look_until(all_done, SPIN_FOR)) {
    std::unique_lock<std::mutex> g(pool.lock);
    pool.finished.wait(g, all_done);
  }
  orbit_steps += pool.steps.load(std::memory_order_relaxed);
  count_threads_found += static_cast<uint64_t>(n - pool.caller_done);
}

int16_t count_jobs_await(const int16_t* where, int16_t pending) {
  int16_t count;
  for (int look = 0; (count = __atomic_load_n(where, __ATOMIC_ACQUIRE)) == pending; ++look) {
    spin_pause();
    // A helper put aside by a busy machine: slept for.
    if (look == 1 << 16) count_jobs_wait();
  }
  return count;
}

void count_jobs(const count_list& list, int16_t limit) {
  count_jobs_wait();
  const int n = std::max(list.n, 0);
  const int helpers = list.about >= SHARED_FROM ? count_threads() : 0;
  uint32_t call;
  {
    const std::lock_guard<std::mutex> g(pool.lock);
    start_helpers(helpers);
    const std::lock_guard<spin_lock> c(pool.call_lock);
    // Even an empty call is one: the helpers looking for a call stop.
    call = pool.call.load(std::memory_order_relaxed) + 1;
    pool.list = list;
    pool.limit = limit;
    pool.sharing = helpers;
    pool.takers = (pool.helpers > 0 ? helpers : 0) + 1;
    pool.left.store(n, std::memory_order_relaxed);
    pool.given.store(0, std::memory_order_relaxed);
    {
      const std::lock_guard<spin_lock> h(pool.hand_lock);
      pool.hand_call = call;
      pool.working = pool.hand_n = 0;
      pool.handed.store(0, std::memory_order_relaxed);
    }
    pool.steps.store(0, std::memory_order_relaxed);
    pool.next.store(static_cast<uint64_t>(call) << 32, std::memory_order_relaxed);
    pool.call.store(call, std::memory_order_release);
  }
  if (n == 0) return;
  // Only the helpers asleep are woken: those looking for the call cost
  // this thread nothing.
  if (pool.helpers > 0 && helpers > 0) pool.wake.notify_all();
  const int done = work(call, list, limit, pool.takers, true);
  pool.waiting = true;
  pool.waiting_n = n;
  pool.caller_done = done;
  if (pool.left.fetch_sub(done, std::memory_order_acq_rel) == done) {
    count_jobs_wait();
    return;
  }
  // Every job is taken by now, and the last ones are a job at a time: their
  // points are given out soon. A helper put aside before it gave them is
  // waited for to the end.
  auto all_given = [n] { return pool.given.load(std::memory_order_acquire) == n; };
  if (!look_until(all_given, SPIN_FOR)) count_jobs_wait();
}
