// Writing a whole file so that nothing is ever half written or written
// through something that is not a file: the data goes to a temporary file
// made new (O_EXCL) beside the target, is synced to the disk, and then takes
// the target's name in one rename; the directory's new entry is synced by
// the disk's thread soon after, and before the process ends. A full disk or
// any other failure leaves the target as it was and no temporary file
// behind.
#pragma once
#include <string>

enum safe_write_result {
  SAFE_WRITTEN,
  SAFE_EXISTS,  // the target exists and was not to be replaced
  SAFE_FAILED,  // why says what failed
};

// Writes `data` to `path` ("-" is standard output). An existing target is
// replaced only when `replace` is set, and only when it is a regular file:
// a device, a directory, a FIFO or a symbolic link is never replaced.
safe_write_result safe_write(const std::string& path, const std::string& data, bool replace, std::string& why);

// The same for a file written piece by piece (a recording): the pieces go
// to `fd`, a fresh temporary beside the target (standard output for "-"),
// which takes the target's name only when safe_stream_end has synced it;
// safe_stream_abandon throws it away.
struct safe_stream {
  int fd = -1;
  std::string path, temp;
  bool replace = false;
};
// SAFE_EXISTS when the target is there and not to be replaced: from
// safe_stream_end, the temporary is kept, and another path may be tried.
safe_write_result safe_stream_begin(safe_stream& s, const std::string& path, bool replace, std::string& why);
safe_write_result safe_stream_end(safe_stream& s, std::string& why);
void safe_stream_abandon(safe_stream& s);
