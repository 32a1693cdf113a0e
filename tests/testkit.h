// Helpers shared by the tests: temporary directories, files, and runs of
// build/korvitus through the headless front end.
#pragma once
#include <map>
#include <string>
#include <vector>
#include "machine/screen.h"

// A fresh folder in $TMPDIR (or /tmp), removed when the test program ends.
std::string make_temp_dir();
std::string read_file(const std::string& path);  // whole file ("" if missing)
void write_file(const std::string& path, const std::string& data);
bool file_exists(const std::string& path);
std::string source_path(const std::string& rel);  // in the source tree

struct run_result {
  int code = -1;            // exit code
  std::string out, err;     // standard output and error
  std::string transcript;   // KORVITUS_TRANSCRIPT
  std::string stats;        // KORVITUS_STATS
  std::string screen_path;  // KORVITUS_SCREEN (dir/screen.png)
};

// Runs build/korvitus in `dir` with the key script on standard input,
// KORVITUS_FRONTEND=headless, the transcript, screen and stats set to files
// in dir, and the extra variables (an empty value unsets a variable).
run_result run_korvitus(const std::string& dir, const std::string& script,
                        const std::map<std::string, std::string>& env = {});

// Copies config/<machine>/KORVITUS.CFG into dir.
void install_default_cfg(const std::string& dir, const std::string& machine = "pc");

bool load_png(const std::string& path, screen_image& img);
// A stats value by name, -1 when missing.
long long stat_value(const std::string& stats, const std::string& name);

// While it lives, this process may not write files beyond `bytes` bytes:
// a write past the limit fails (EFBIG) instead of raising SIGXFSZ.
struct file_size_cap {
  explicit file_size_cap(long long bytes);
  ~file_size_cap();
  file_size_cap(const file_size_cap&) = delete;
  file_size_cap& operator=(const file_size_cap&) = delete;
  long long old_cur, old_max;
  void (*old_signal)(int);
};

// Another program of the build (build/<name>).
std::string build_program(const std::string& name);
// Runs `path` with the arguments in `dir`, with `input` on standard input;
// the exit code (128 + the signal when killed), standard output and error;
// with file_size_limit > 0 it may write no file beyond that many bytes.
run_result run_program(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                       const std::string& input = "", long long file_size_limit = 0);

// A run of build/korvitus that the test steers: set up as run_korvitus
// does, with the key script on standard input, and started at once. With
// file_size_limit > 0 the process may not write files beyond that many
// bytes (RLIMIT_FSIZE; a write past it fails instead of killing it).
struct korvitus_child {
  int pid = -1;
  std::string dir, in_file, out_file, err_file;
};
korvitus_child start_korvitus(const std::string& dir, const std::string& script,
                              const std::map<std::string, std::string>& env = {}, long long file_size_limit = 0);
// Waits for the run to end; its result as run_korvitus gives it.
run_result wait_korvitus(const korvitus_child& child);

// The default picture of the PC (DEFAULT.PID) as a run that nobody stops
// writes it; made once.
const std::string& whole_default_picture();
// A picture stopped half way in `dir` loaded and computed to the end by the
// headless front end: DEFAULT.PID then ("" when the run failed).
std::string resumed_default_picture(const std::string& dir);
// What korvitus-pid info says of a picture file.
std::string picture_info(const std::string& path);
// A run whose files may not grow beyond `file_size_limit` bytes: the
// transcript comes through a pipe, which the limit does not cut short (it
// holds a few kilobytes, far below what a pipe takes in before its reader
// must read), and no screen or stats are written unless `env` names them.
run_result run_korvitus_capped(const std::string& dir, const std::string& script, long long file_size_limit,
                               std::map<std::string, std::string> env = {});

// The text of one console line of a screen (8 x 8 cells, 8 x 9 on the
// Z-100), read back cell by cell against the font: glyphs in the screen's
// highest colour on colour 0; '?' for a cell that holds no glyph; trailing
// blanks dropped.
std::string screen_text_line(const screen_image& img, int row);
