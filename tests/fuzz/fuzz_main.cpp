// One libFuzzer program per target of harness.h: FUZZ_TARGET names the
// function. The program's DOS files live in a directory of its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"

namespace {

std::string work_dir;

void fail(const char* what) {
  std::fprintf(stderr, "\nfuzz: %s\n", what);
  std::abort();
}

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(work_dir, ec);
}

}  // namespace

// The directory is entered at the first input, not at start, so that in
// -fork and -jobs modes the parent stays where it was started.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (work_dir.empty()) {
    fuzz_fail = fail;
    char tmpl[] = "/tmp/korvitus-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
      std::perror("korvitus fuzz: working directory");
      std::exit(2);
    }
    work_dir = tmpl;
    std::atexit(remove_work_dir);
  }
  return FUZZ_TARGET(data, size);
}
