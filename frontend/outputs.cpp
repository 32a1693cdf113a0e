// The files every front end leaves: transcript, screen and stats.
#include "frontend/outputs.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include "frontend/safe_write.h"
#include "machine/machine.h"

namespace {
// Open from outputs_open until outputs_power_off or the first failed write; null means no
// transcript was asked for or it was given up, and every user tests for that.
std::FILE* transcript;
std::string transcript_path;
// Holds "WHAT PATH" keys, such as "screen a.png", so the same output failing twice prints one
// message.
std::set<std::string> reported;
bool any_failed;

// Call it straight after the failing call, while errno still tells the cause; a zero errno is
// reported as EIO. Setting the pointer to null makes later console bytes skip the transcript
// instead of failing again.
void transcript_failed() {
  outputs_failed("transcript", transcript_path, std::strerror(errno ? errno : EIO));
  std::fclose(transcript);
  transcript = nullptr;
}

// A link, a pipe or a device: the user's own choice of where it goes.
bool write_in_place(const std::string& path, const std::string& data, std::string& why) {
  // With O_NONBLOCK, opening a pipe that has no reader fails at once instead of hanging; the flag
  // is cleared afterwards so that the writes themselves may wait. O_NOCTTY keeps a terminal device
  // from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!f) {
    why = std::strerror(errno);
    // Once fdopen succeeds the stream owns fd, so it is closed by hand only here, after errno has
    // been read.
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  errno = 0;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0;
  int err = errno;
  // Closing can still report a write error; its errno counts only if nothing failed earlier, so
  // the first cause is the one told.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) why = std::strerror(err ? err : EIO);
  return ok;
}
}  // namespace

void outputs_failed(const char* what, const std::string& path, const std::string& why) {
  any_failed = true;
  // The failure flag is set before this return, so a repeated failure is silent but still counts.
  if (!reported.insert(std::string(what) + " " + path).second) return;
  std::fprintf(stderr, "korvitus: cannot write %s %s: %s\n", what, path.c_str(), why.c_str());
  std::fflush(stderr);
}

// Only 0 and 3 are replaced; a run ending with 1 keeps its 1 even after a failed output.
int outputs_exit_code(int code) { return any_failed && (code == 0 || code == 3) ? 2 : code; }

bool outputs_write_file(const std::string& path, const std::string& data, std::string& why) {
  struct stat st;
  // lstat looks at a link itself rather than its target, so a link is written through and not
  // replaced by a new file. A missing path or a directory goes on to safe_write.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    return write_in_place(path, data, why);
  return safe_write(path, data, true, why) == SAFE_WRITTEN;
}

void outputs_open() {
  if (const char* t = std::getenv("KORVITUS_TRANSCRIPT"); t && *t) {
    transcript = std::fopen(t, "wb");
    if (!transcript) throw host_error{std::string("cannot write transcript ") + t};
    transcript_path = t;
  }
}

void outputs_console_byte(uint8_t b) {
  if (transcript && std::fputc(b, transcript) == EOF) transcript_failed();
}

void outputs_screen(const std::string& path) {
  screen_image img;
  screen_capture(img);
  std::string data, why;
  // Encoding and writing share one reason text: whichever step fails first fills it, and a failed
  // encoding leaves the file untouched.
  if (!png_encode(img, screen_extras(img), data, why) || !outputs_write_file(path, data, why))
    outputs_failed("screen", path, why);
}

void outputs_power_off(int code) {
  if (transcript) {
    errno = 0;
    // Bytes are buffered, so a full disk may show only at this flush.
    if (std::fflush(transcript) != 0 || std::ferror(transcript)) {
      transcript_failed();
    } else {
      if (std::fclose(transcript) != 0) outputs_failed("transcript", transcript_path, std::strerror(errno));
      transcript = nullptr;
    }
  }
  // Other exit codes leave no screen, while the stats below are written for any code.
  if (const char* s = std::getenv("KORVITUS_SCREEN"); s && *s && (code == 0 || code == 1 || code == 3))
    outputs_screen(s);
  if (const char* s = std::getenv("KORVITUS_STATS"); s && *s) {
    char text[512];
    std::snprintf(
        text, sizeof text, "queries %llu\nbells %llu\nguard_faults %llu\nwaits %llu\niterations %llu\npoints %llu\n",
        static_cast<unsigned long long>(machine_stats.queries), static_cast<unsigned long long>(machine_stats.bells),
        static_cast<unsigned long long>(machine_stats.guard_faults),
        static_cast<unsigned long long>(machine_stats.waits), static_cast<unsigned long long>(machine_stats.iterations),
        static_cast<unsigned long long>(machine_stats.points));
    std::string why;
    if (!outputs_write_file(s, text, why)) outputs_failed("stats", s, why);
  }
}

std::string outputs_free_name(const char* ext) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "korvitus-%03d.%s", n, ext);
    struct stat st;
    // Only ENOENT counts as free: a dangling link is taken, and a name that cannot be examined is
    // passed over. The number is at least three digits wide, so 7 gives 007 and 1000 stays 1000.
    if (::lstat(name, &st) != 0 && errno == ENOENT) return name;
  }
  return "";
}
