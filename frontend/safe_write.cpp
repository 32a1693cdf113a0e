// The whole-file writer.
#include "frontend/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "machine/disk_worker.h"

namespace {

// write may take less than it was given: if 6 of 10 bytes go, the next call starts at 6 with 4
// left.
bool write_all(int fd, const std::string& data, std::string& why) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero counts as failure, or the loop might never end.
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// "a.gif" gives ".", "/a.gif" gives "/" and "out/a.gif" gives "out". The temporary goes there so
// that the final rename stays within one directory.
std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh file beside the target, never one that was there (nor a link).
int make_temporary(const std::string& path, std::string& temp, std::string& why) {
  std::random_device seed;
  std::mt19937_64 pick(static_cast<uint64_t>(seed()) << 32 ^ seed() ^ static_cast<uint64_t>(::getpid()));
  const std::string dir = directory_of(path), base = base_of(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tail[24];
    std::snprintf(tail, sizeof tail, ".%012llx.tmp", (pick() & 0xFFFFFFFFFFFFULL));
    // The base is cut to 200 bytes; with the leading dot and the 17 of the tail the name has at
    // most 218, below the usual limit of 255.
    temp = (dir == "/" ? "" : dir) + "/." + base.substr(0, 200) + tail;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // Only a taken name is worth another try.
    if (errno != EEXIST) {
      why = std::string("cannot create a file in ") + dir + ": " + std::strerror(errno);
      return -1;
    }
  }
  why = "cannot find a free temporary name in " + directory_of(path);
  return -1;
}

}  // namespace

safe_write_result safe_stream_begin(safe_stream& s, const std::string& path, bool replace, std::string& why) {
  why.clear();
  s = safe_stream{};
  s.path = path;
  s.replace = replace;
  if (path == "-") {
    s.fd = STDOUT_FILENO;
    return SAFE_WRITTEN;
  }
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    why = S_ISLNK(st.st_mode)   ? "is a symbolic link, which is not replaced"
          : S_ISDIR(st.st_mode) ? "is a directory"
                                : "is not a regular file, which is not replaced";
    return SAFE_FAILED;
  }
  // An early refusal, before anything is written; safe_stream_end checks again when it gives the
  // name.
  if (exists && !replace) return SAFE_EXISTS;
  s.fd = make_temporary(path, s.temp, why);
  if (s.fd < 0) return SAFE_FAILED;
  // The rename puts a new file in place of the old one, so the old permissions are copied to it
  // first.
  if (exists && ::fchmod(s.fd, st.st_mode & 07777) != 0) {
    why = std::strerror(errno);
    safe_stream_abandon(s);
    return SAFE_FAILED;
  }
  return SAFE_WRITTEN;
}

// Clearing `temp` makes a second call do nothing.
void safe_stream_abandon(safe_stream& s) {
  if (s.temp.empty()) return;  // standard output
  if (s.fd >= 0) ::close(s.fd);
  ::unlink(s.temp.c_str());
  s.fd = -1;
  s.temp.clear();
}

// Syncs and closes the temporary, then gives it its name. After SAFE_EXISTS it stays, with `fd` at
// -1, and the caller must either change `path` and call again or abandon it.
safe_write_result safe_stream_end(safe_stream& s, std::string& why) {
  why.clear();
  if (s.temp.empty()) return s.fd >= 0 ? SAFE_WRITTEN : SAFE_FAILED;  // standard output
  bool ok = true;
  if (s.fd >= 0) {  // (not again when another name is tried)
    // The bytes and the length on the disk; the file's times may follow.
    if (::fdatasync(s.fd) != 0) {
      why = std::strerror(errno);
      ok = false;
    }
    // Closed even when the sync failed, but the first reason is kept.
    if (::close(s.fd) != 0 && ok) {
      why = std::strerror(errno);
      ok = false;
    }
    s.fd = -1;
  }
  safe_write_result result = SAFE_WRITTEN;
  int replaced = -1;
  if (ok) {
    int moved;
    if (s.replace) {
      // Taken before the rename, while the name still leads to the old file; closed below on
      // failure, released on success.
      replaced = disk_hold_replaced(s.path.c_str());
      moved = ::rename(s.temp.c_str(), s.path.c_str());
    } else {
      // Not over a file that appeared meanwhile.
      moved = ::renameat2(AT_FDCWD, s.temp.c_str(), AT_FDCWD, s.path.c_str(), RENAME_NOREPLACE);
      // For a kernel or file system without RENAME_NOREPLACE. link also fails with EEXIST on a
      // taken name, so nothing is written over; the temporary's own name then has to be removed.
      if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        moved = ::link(s.temp.c_str(), s.path.c_str());
        if (moved == 0) ::unlink(s.temp.c_str());
      }
    }
    if (moved != 0) {
      result = errno == EEXIST && !s.replace ? SAFE_EXISTS : SAFE_FAILED;
      why = std::strerror(errno);
      ok = false;
    }
  } else {
    result = SAFE_FAILED;
  }
  if (!ok) {
    if (replaced >= 0) ::close(replaced);
    // A target that turned up meanwhile: the caller may take another name.
    if (result != SAFE_EXISTS) safe_stream_abandon(s);
    return result;
  }
  s.temp.clear();
  // The file is whole under its name now; its entry reaches the disk soon
  // after (on the disk's thread, before the process ends), as a picture's.
  disk_sync_directory_soon(directory_of(s.path).c_str());
  disk_release_replaced(replaced);
  return SAFE_WRITTEN;
}

// Returns SAFE_WRITTEN only when all three steps succeed; no other name is tried here, so
// SAFE_EXISTS at the end also drops the temporary.
safe_write_result safe_write(const std::string& path, const std::string& data, bool replace, std::string& why) {
  safe_stream s;
  const safe_write_result begun = safe_stream_begin(s, path, replace, why);
  if (begun != SAFE_WRITTEN) return begun;
  if (!write_all(s.fd, data, why)) {
    safe_stream_abandon(s);
    return SAFE_FAILED;
  }
  const safe_write_result ended = safe_stream_end(s, why);
  if (ended == SAFE_EXISTS) safe_stream_abandon(s);
  return ended;
}
