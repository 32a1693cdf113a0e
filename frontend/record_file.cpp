/*
 * Opens, commits or throws away the place of a recording, in one of two ways chosen at opening. A
 * device, pipe or link is written directly through `in_place`; the rest, standard output included,
 * goes to a safe_stream. An `in_place` of 0 or more tells the later calls which way was taken.
 */
#include "frontend/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend/outputs.h"

bool record_file_open(record_file& f, const std::string& path, bool replace, std::string& why) {
  f = record_file{};
  f.path = path;
  struct stat st;
  if (path != "-" && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A pipe without a reader is refused instead of waited on.
    f.in_place = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f.in_place < 0) {
      why = std::strerror(errno);
      return false;
    }
    ::fcntl(f.in_place, F_SETFL, ::fcntl(f.in_place, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  switch (safe_stream_begin(f.out, path, replace, why)) {
    case SAFE_WRITTEN: return true;
    case SAFE_EXISTS: why = "exists already"; return false;
    default: return false;
  }
}

bool record_file_commit(record_file& f, std::string& why) {
  if (f.in_place >= 0) {
    const bool closed = ::close(f.in_place) == 0;
    if (!closed) why = std::strerror(errno);
    f.in_place = -1;
    return closed;
  }
  safe_write_result r = safe_stream_end(f.out, why);
  // SAFE_EXISTS leaves the temporary in place, already synced and closed, so each try only moves
  // it to another free name.
  for (int tries = 0; r == SAFE_EXISTS && f.numbered && tries < 100; ++tries) {
    f.out.path = f.path = outputs_free_name("gif");
    if (f.path.empty()) break;
    r = safe_stream_end(f.out, why);
  }
  if (r == SAFE_WRITTEN) return true;
  // Removes the temporary whichever way the tries ended.
  safe_stream_abandon(f.out);
  return false;
}

void record_file_abandon(record_file& f) {
  if (f.in_place >= 0) ::close(f.in_place);
  f.in_place = -1;
  safe_stream_abandon(f.out);
}
