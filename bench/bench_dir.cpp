/*
 * Makes a uniquely named folder, notes it for removal, copies a machine's configuration in if
 * asked, then makes it the working directory; a static object's destructor removes the noted
 * folders at normal exit.
 */
#include "bench/bench_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The folders made, removed as the program ends (it leaves the last one
// first, so that nothing holds it).
struct bench_dirs {
  std::vector<std::string> made;
  ~bench_dirs() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(ec), ec);
    for (const std::string& dir : made) std::filesystem::remove_all(dir, ec);
  }
};

bench_dirs& owned_dirs() {
  static bench_dirs dirs;
  return dirs;
}

}  // namespace

bool enter_bench_dir(const char* machine) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvitus-bench-XXXXXX";
  // mkdtemp overwrites the six X's in place, so dir then holds the real name.
  if (!mkdtemp(dir.data())) return false;
  // Noted before the copy, so that a folder whose copy fails is removed too.
  owned_dirs().made.push_back(dir);
  std::error_code ec;
  if (machine) {
    // Two levels up from bench/bench_dir.cpp is the source root, so "pc" gives
    // config/pc/KORVITUS.CFG there.
    const std::filesystem::path source = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::filesystem::copy_file(source / "config" / machine / "KORVITUS.CFG", dir + "/KORVITUS.CFG", ec);
    if (ec) return false;
  }
  std::filesystem::current_path(dir, ec);
  return !ec;
}
