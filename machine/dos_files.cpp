// DOS files are the files of the host's current directory. A DOS name is
// matched to an existing host file without regard to case; names that would
// reach outside the directory are refused.
#include "machine/dos_files.h"
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MAX_HANDLES = 8;
int host_fd[MAX_HANDLES] = {-1, -1, -1, -1, -1, -1, -1, -1};
bool host_writes[MAX_HANDLES];  // the handle was created for writing

bool name_allowed(const char* name) {
  if (!name || !*name) return false;
  if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return std::strlen(name) < 256;
}

void sync_directory() {
  int d = ::open(".", O_RDONLY | O_DIRECTORY);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

int new_handle(int fd, bool writes) {
  for (int h = 0; h < MAX_HANDLES; ++h)
    if (host_fd[h] < 0) {
      host_fd[h] = fd;
      host_writes[h] = writes;
      return h + 5;   // 0..4 are the standard devices
    }
  ::close(fd);
  return -1;
}

int fd_of(int h) {
  h -= 5;
  return (h >= 0 && h < MAX_HANDLES) ? host_fd[h] : -1;
}

}  // namespace

bool dos_host_name(const char* name, char* out, int out_size) {
  if (!name_allowed(name) || int(std::strlen(name)) >= out_size) return false;
  std::snprintf(out, out_size, "%s", name);
  DIR* d = ::opendir(".");
  if (!d) return true;
  while (dirent* e = ::readdir(d)) {
    if (!strcasecmp(e->d_name, name)) {
      std::snprintf(out, out_size, "%s", e->d_name);
      break;
    }
  }
  ::closedir(d);
  return true;
}

int dos_create(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  int fd = ::open(host, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? -1 : new_handle(fd, true);
}

int dos_open(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  int fd = ::open(host, O_RDONLY | O_CLOEXEC);
  return fd < 0 ? -1 : new_handle(fd, false);
}

int dos_read(int h, void* buf, int count) {
  int fd = fd_of(h);
  if (fd < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd, buf, count);
    if (n < 0 && errno == EINTR) continue;
    return int(n);
  }
}

int dos_write(int h, const void* buf, int count) {
  int fd = fd_of(h);
  if (fd < 0) return -1;
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(buf) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += int(n);
  }
  return done;
}

int dos_commit(int h) {
  int fd = fd_of(h);
  return (fd >= 0 && ::fsync(fd) == 0) ? 0 : -1;
}

int dos_close(int h) {
  int fd = fd_of(h);
  if (fd < 0) return -1;
  host_fd[h - 5] = -1;
  return ::close(fd) == 0 ? 0 : -1;
}

bool dos_writing() {
  for (int h = 0; h < MAX_HANDLES; ++h)
    if (host_fd[h] >= 0 && host_writes[h]) return true;
  return false;
}

int dos_delete(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  return ::unlink(host) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
  char host_from[256], host_to[256];
  if (!dos_host_name(from, host_from, sizeof host_from) || !dos_host_name(to, host_to, sizeof host_to))
    return -1;
  if (::access(host_to, F_OK) == 0 && strcasecmp(host_from, host_to) != 0) return -1;
  return ::rename(host_from, host_to) == 0 ? 0 : -1;
}

int dos_replace(const char* from, const char* to) {
  char host_from[256], host_to[256];
  if (!dos_host_name(from, host_from, sizeof host_from) || !dos_host_name(to, host_to, sizeof host_to))
    return -1;
  if (::rename(host_from, host_to) != 0) return -1;
  sync_directory();
  return 0;
}
