// DOS files are the files of the host's current directory. A DOS name is
// matched to an existing host file without regard to case; names that would
// reach outside the directory are refused.
#include "machine/dos_files.h"
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include "machine/disk_worker.h"
#include "machine/frontend_link.h"

namespace {

constexpr int MAX_HANDLES = 8;

struct dos_handle {
  int fd = -1;
  bool writes = false;  // created for writing
  off_t written = 0;    // bytes written so far (files are written from the start, in order)
  // Made by dos_create_new and not yet closed: the name it was made under.
  char made_new[256] = "";
};
dos_handle handles[MAX_HANDLES];

bool name_allowed(const char* name) {
  if (!name || !*name) return false;
  if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':')) return false;
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  return std::strlen(name) < 256;
}

void sync_directory() {
  int d = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

int new_handle(int fd, bool writes, const char* made_new = "") {
  for (int h = 0; h < MAX_HANDLES; ++h)
    if (handles[h].fd < 0) {
      handles[h].fd = fd;
      handles[h].writes = writes;
      handles[h].written = 0;
      std::snprintf(handles[h].made_new, sizeof handles[h].made_new, "%s", made_new);
      return h + 5;  // 0..4 are the standard devices
    }
  ::close(fd);
  return -1;
}

dos_handle* handle_of(int h) {
  h -= 5;
  return (h >= 0 && h < MAX_HANDLES && handles[h].fd >= 0) ? &handles[h] : nullptr;
}

int fd_of(int h) {
  dos_handle* d = handle_of(h);
  return d ? d->fd : -1;
}

// Opened without waiting (a pipe would block for a writer) and kept only
// when it is a regular file.
int open_regular(const char* host, int flags) {
  int fd = ::open(host, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool same_file(int fd, const char* host) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(host, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool dos_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool dos_valid_name(const char* name) {
  int base = 0, ext = -1;
  for (const char* p = name; *p; ++p) {
    if (*p == '.') {
      if (ext >= 0 || base == 0) return false;
      ext = 0;
    } else if (!dos_name_char(*p)) {
      return false;
    } else if (ext >= 0) {
      if (++ext > 3) return false;
    } else if (++base > 8) {
      return false;
    }
  }
  return base > 0 && ext != 0;
}

// A file of exactly the name wins. Among files that differ from it only
// in case the first in byte order is taken (upper case before lower), so
// that the choice never depends on the order the directory lists them in.
bool dos_host_name(const char* name, char* out, int out_size) {
  if (!name_allowed(name) || static_cast<int>(std::strlen(name)) >= out_size) return false;
  std::snprintf(out, out_size, "%s", name);
  struct stat st;
  if (::fstatat(AT_FDCWD, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  DIR* d = ::opendir(".");
  if (!d) return true;
  bool found = false;
  while (dirent* e = ::readdir(d))
    if (!strcasecmp(e->d_name, name) && (!found || std::strcmp(e->d_name, out) < 0)) {
      std::snprintf(out, out_size, "%s", e->d_name);
      found = true;
    }
  ::closedir(d);
  return true;
}

int dos_create(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  // Emptied only once it is known to be a regular file, not a link.
  int fd = open_regular(host, O_WRONLY | O_CREAT | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return new_handle(fd, true);
}

int dos_create_new(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  // O_EXCL: a name taken by a link is refused too, whatever it points to.
  int fd = ::open(host, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  return fd < 0 ? -1 : new_handle(fd, true, host);
}

int dos_open(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  int fd = open_regular(host, O_RDONLY);
  return fd < 0 ? -1 : new_handle(fd, false);
}

int dos_read(int h, void* buf, int count) {
  int fd = fd_of(h);
  if (fd < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd, buf, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

int dos_write(int h, const void* buf, int count) {
  dos_handle* d = handle_of(h);
  if (!d) return -1;
  const int fd = d->fd;
  int done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(buf) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  // The disk starts on what was written while the program goes on, so
  // that a commit at the end has little left to wait for. Nothing is
  // waited for here, and nothing is promised before the commit.
  if (done > 0) disk_write_back(fd, d->written, done);
  d->written += done;
  return done;
}

// The file's bytes and its length on the disk; its times may follow later.
int dos_commit(int h) {
  int fd = fd_of(h);
  if (fd < 0) return -1;
  if (frontend && frontend->disk_wait) frontend->disk_wait();
  disk_done_with(fd);
  return ::fdatasync(fd) == 0 ? 0 : -1;
}

int dos_close(int h) {
  dos_handle* d = handle_of(h);
  if (!d) return -1;
  const int fd = d->fd;
  d->fd = -1;
  d->made_new[0] = 0;
  disk_done_with(fd);
  return ::close(fd) == 0 ? 0 : -1;
}

bool dos_writing() {
  for (const dos_handle& d : handles)
    if (d.fd >= 0 && d.writes) return true;
  return false;
}

int dos_delete(const char* name) {
  char host[256];
  if (!dos_host_name(name, host, sizeof host)) return -1;
  return ::unlink(host) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
  char host_from[256], host_to[256];
  if (!dos_host_name(from, host_from, sizeof host_from) || !dos_host_name(to, host_to, sizeof host_to)) return -1;
  // A change of case only is the same file under its new name.
  if (strcasecmp(host_from, host_to) == 0) return ::rename(host_from, host_to) == 0 ? 0 : -1;
#ifdef RENAME_NOREPLACE  // Linux's C library has it, the web page's has not
  if (::renameat2(AT_FDCWD, host_from, AT_FDCWD, host_to, RENAME_NOREPLACE) == 0) {
    sync_directory();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the exclusive rename: a second name, then the
  // first one taken away; the link fails when `to` exists.
  if (::link(host_from, host_to) != 0 || ::unlink(host_from) != 0) return -1;
  sync_directory();
  return 0;
}

int dos_replace(const char* from, const char* to) {
  char host_from[256], host_to[256];
  if (!dos_host_name(from, host_from, sizeof host_from) || !dos_host_name(to, host_to, sizeof host_to)) return -1;
  struct stat st;
  if (::lstat(host_to, &st) == 0 && !S_ISREG(st.st_mode)) return -1;
  const int old = disk_hold_replaced(host_to);
  if (::rename(host_from, host_to) != 0) {
    if (old >= 0) ::close(old);
    return -1;
  }
  disk_sync_directory_soon();
  disk_release_replaced(old);
  return 0;
}

// The handles stay as they are (the process ends, or a test closes them).
// The directory's entries renamed are on the disk when this returns.
void dos_files_power_off() {
  disk_all_done();
  for (dos_handle& d : handles)
    if (d.fd >= 0 && d.made_new[0] && same_file(d.fd, d.made_new)) {
      ::unlink(d.made_new);
      d.made_new[0] = 0;
    }
}
