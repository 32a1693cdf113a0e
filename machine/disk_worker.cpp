// The disk's thread takes jobs from a short queue in order. A job of a
// file's holds that file's descriptor, which its owner keeps open until
// disk_done_with has returned. A full queue, or no thread, does the job
// on the caller's thread.
#include "machine/disk_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

enum job_kind { WRITE_BACK, SYNC_DIRECTORY, CLOSE };
struct disk_job {
  job_kind kind;
  int fd;
  off_t from, count;
};

void run(const disk_job& j) {
  if (j.kind != WRITE_BACK) {
    if (j.kind == SYNC_DIRECTORY) ::fsync(j.fd);
    ::close(j.fd);
    return;
  }
#ifdef __linux__
  ::sync_file_range(j.fd, j.from, j.count, SYNC_FILE_RANGE_WRITE);
#endif
}

#ifndef __EMSCRIPTEN__
constexpr int QUEUE = 16;
struct disk_queue {
  std::mutex lock;
  std::condition_variable work, done;
  disk_job jobs[QUEUE];
  int first = 0, n = 0;  // the jobs waiting, from jobs[first] round
  bool busy = false;     // the thread runs `current`
  disk_job current{};
  bool started = false, failed = false;
};
// Never destroyed: the thread may still wait on it when the process ends.
disk_queue& q = *new disk_queue;

void thread_main() {
  std::unique_lock<std::mutex> g(q.lock);
  for (;;) {
    q.work.wait(g, [] { return q.n > 0; });
    q.current = q.jobs[q.first];
    q.first = (q.first + 1) % QUEUE;
    --q.n;
    q.busy = true;
    g.unlock();
    run(q.current);
    g.lock();
    q.busy = false;
    q.done.notify_all();
  }
}

// Under the lock.
void start() {
  if (!q.started && !q.failed) {
    try {
      std::thread(thread_main).detach();
      q.started = true;
      // Whatever way the process ends normally, what was given is done.
      std::atexit(disk_all_done);
    } catch (const std::system_error&) {
      q.failed = true;
    }
  }
}

// True when the job is queued; false when the caller is to do it.
bool give(const disk_job& j) {
  std::lock_guard<std::mutex> g(q.lock);
  start();
  if (!q.started || q.n == QUEUE) return false;
  q.jobs[(q.first + q.n) % QUEUE] = j;
  ++q.n;
  q.work.notify_one();
  return true;
}

// True while a job for fd (any job when fd < 0) is waiting or running.
bool pending(int fd) {
  if (q.busy && (fd < 0 || q.current.fd == fd)) return true;
  for (int i = 0; i < q.n; ++i)
    if (fd < 0 || q.jobs[(q.first + i) % QUEUE].fd == fd) return true;
  return false;
}

// A write-back still waiting for fd is dropped: what follows syncs or
// closes the file, and a sync writes everything itself.
void wait_for(int fd) {
  std::unique_lock<std::mutex> g(q.lock);
  if (fd >= 0) {
    int kept = 0;
    for (int i = 0; i < q.n; ++i) {
      const disk_job& j = q.jobs[(q.first + i) % QUEUE];
      if (j.fd != fd || j.kind != WRITE_BACK) q.jobs[(q.first + kept++) % QUEUE] = j;
    }
    q.n = kept;
  }
  q.done.wait(g, [fd] { return !pending(fd); });
}
#else
void start() {}
bool give(const disk_job&) { return false; }
void wait_for(int) {}
#endif

}  // namespace

void disk_worker_start() {
#ifndef __EMSCRIPTEN__
  const std::lock_guard<std::mutex> g(q.lock);
#endif
  start();
}

void disk_write_back(int fd, off_t from, off_t count) {
  const disk_job j{WRITE_BACK, fd, from, count};
  if (!give(j)) run(j);
}

void disk_sync_directory_soon(const char* dir) {
  const int d = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  const disk_job j{SYNC_DIRECTORY, d, 0, 0};
  if (!give(j)) run(j);
}

int disk_hold_replaced(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void disk_release_replaced(int fd) {
  if (fd < 0) return;
  const disk_job j{CLOSE, fd, 0, 0};
  if (!give(j)) run(j);
}

void disk_done_with(int fd) { wait_for(fd); }

void disk_all_done() { wait_for(-1); }
