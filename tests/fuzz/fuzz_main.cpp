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

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_fail = fail;
  char tmpl[] = "/tmp/korvitus-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr || chdir(tmpl) != 0) {
    std::perror("korvitus fuzz: working directory");
    std::exit(2);
  }
  work_dir = tmpl;
  std::atexit(remove_work_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FUZZ_TARGET(data, size); }
