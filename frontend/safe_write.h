// Writing a whole file so that nothing is ever half written or written
// through something that is not a file: the data goes to a temporary file
// made new (O_EXCL) beside the target, is synced to the disk, and then takes
// the target's name in one rename. A full disk or any other failure leaves
// the target as it was and no temporary file behind.
#pragma once
#include <string>

enum safe_write_result {
  SAFE_WRITTEN,
  SAFE_EXISTS,   // the target exists and was not to be replaced
  SAFE_FAILED,   // why says what failed
};

// Writes `data` to `path` ("-" is standard output). An existing target is
// replaced only when `replace` is set, and only when it is a regular file:
// a device, a directory, a FIFO or a symbolic link is never replaced.
safe_write_result safe_write(const std::string& path, const std::string& data, bool replace, std::string& why);
