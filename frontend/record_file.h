// Where a recording goes, written to the standard of every other output:
// a regular file (or a name that nothing has yet) gets a fresh temporary
// beside it that takes the name only when the recording is whole; a
// device, a pipe or a link that the user named is written as it is.
#pragma once
#include <string>
#include "frontend/safe_write.h"

struct record_file {
  std::string path;
  safe_stream out;        // the temporary of a regular file
  int in_place = -1;      // the device, pipe or link, written as it is
  bool numbered = false;  // F8's korvitus-NNN.gif: never over anything
  int fd() const { return in_place >= 0 ? in_place : out.fd; }
};

// Opens the place for `path`; an existing file is replaced (at the end)
// only with `replace`. False, with why, when it cannot be written.
bool record_file_open(record_file& f, const std::string& path, bool replace, std::string& why);
// The recording is whole: the file takes its name (a numbered one the next
// free number when its own was taken meanwhile). False, with why, and
// nothing left behind, when that fails.
bool record_file_commit(record_file& f, std::string& why);
// Throws away what was written (the temporary; a device keeps it).
void record_file_abandon(record_file& f);
