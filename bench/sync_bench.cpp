// What each way of making a picture's file durable costs the program, and
// when the new picture is safe. A file of the size of the Z-100's default
// picture at limit 10000 (19,345 bytes) is written in the program's 4 KB
// buffers, `pace` microseconds of computing apart (0: all at once; 5000:
// about the pace of a 25 ms image), to a temporary name, then put in place
// of the picture by a rename, as the program does it. Every way keeps the
// named file the old complete picture or the new complete one at every
// moment; they differ in what the program waits for and when the new
// picture's name is on the disk.
//   fsync           fsync the copy, rename, fsync the directory
//   fdatasync       the same with fdatasync (the data and the size only)
//   early           the disk started on each buffer as it is written
//                   (sync_file_range), then as fdatasync: what the program
//                   waits for in the end is little
//   early+dir_later as early, the directory synced on a thread of its own
//                   while the program goes on (the program's power-off waits
//                   for it): the new name is on the disk before the program
//                   ends, not before its next menu
//   none            no sync: a crash may leave an empty or partial picture
//                   under the name (for comparison only)
// The time of an iteration is what the program waits for after its last
// buffer; the counters:
//   waited_ms   the same, mean
//   durable_ms  from the last buffer until the new picture and its name
//               are on the disk, mean (none: never known)
// The files go to a fresh directory in the current one (run it from a
// directory on the disk that pictures go to: a tmpfs syncs nothing). A
// disk's times drift with what else the machine does; spread the ways
// over the run:
//   build/bench/sync_bench --benchmark_repetitions=8
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

enum way { FSYNC, FDATASYNC, EARLY, EARLY_DIR_LATER, NONE };
const char* const way_names[] = {"fsync", "fdatasync", "early", "early+dir_later", "none"};

constexpr int FILE_SIZE = 19345, BUFFER = 4096;

double ms(clock_type::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void compute_for(long us) {
  const auto until = clock_type::now() + std::chrono::microseconds(us);
  while (clock_type::now() < until) {
  }
}

void sync_directory(const std::string& dir) {
  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

void BM_sync(benchmark::State& state) {
  const way w = static_cast<way>(state.range(0));
  const long pace = state.range(1);
  char dir_name[] = "sync-bench-XXXXXX";
  if (!::mkdtemp(dir_name)) {
    state.SkipWithError("no directory");
    return;
  }
  const std::string dir = dir_name, copy = dir + "/KORVITUS.$$$", picture = dir + "/DEFAULT.PID";
  char data[BUFFER];
  for (int i = 0; i < BUFFER; ++i) data[i] = static_cast<char>(i * 7 + 1);
  {
    const int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(fd);
    sync_directory(dir);
  }
  double waited = 0, durable = 0;
  for (auto _ : state) {
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      state.SkipWithError("cannot create the copy");
      break;
    }
    for (int done = 0; done < FILE_SIZE; done += BUFFER) {
      compute_for(pace);
      const int n = FILE_SIZE - done < BUFFER ? FILE_SIZE - done : BUFFER;
      if (::write(fd, data, n) != n) state.SkipWithError("write failed");
      if (w == EARLY || w == EARLY_DIR_LATER) ::sync_file_range(fd, done, n, SYNC_FILE_RANGE_WRITE);
    }
    const auto last = clock_type::now();
    if (w == FSYNC) ::fsync(fd);
    if (w == FDATASYNC || w == EARLY || w == EARLY_DIR_LATER) ::fdatasync(fd);
    ::close(fd);
    ::rename(copy.c_str(), picture.c_str());
    std::thread later;
    if (w == EARLY_DIR_LATER) {
      later = std::thread([&] { sync_directory(dir); });
    } else if (w != NONE) {
      sync_directory(dir);
    }
    const auto go_on = clock_type::now();
    if (later.joinable()) later.join();
    const auto safe = clock_type::now();
    state.SetIterationTime(std::chrono::duration<double>(go_on - last).count());
    waited += ms(go_on - last);
    durable += ms(safe - last);
  }
  ::unlink(copy.c_str());
  ::unlink(picture.c_str());
  ::rmdir(dir.c_str());
  const double n = static_cast<double>(state.iterations());
  state.counters["waited_ms"] = waited / n;
  if (w != NONE) state.counters["durable_ms"] = durable / n;
  state.SetLabel(way_names[w]);
}

void ways(benchmark::internal::Benchmark* b) {
  for (const long pace : {0L, 5000L})
    for (int w = FSYNC; w <= NONE; ++w) b->Args({w, pace});
}

BENCHMARK(BM_sync)
    ->Apply(ways)
    ->ArgNames({"way", "pace_us"})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
