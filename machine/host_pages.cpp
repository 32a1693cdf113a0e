// The pages are made by the kernel in one call, as if each were written.
#include "machine/host_pages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

bool host_make_pages(void* from, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // From the start of the page that holds `from`.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const size_t before = reinterpret_cast<uintptr_t>(from) & (page - 1);
  return bytes > 0 && ::madvise(static_cast<char*>(from) - before, before + bytes, MADV_POPULATE_WRITE) == 0;
#else
  (void)from;
  (void)bytes;
  return false;
#endif
}
