// korvitus-pid's work on one file. The picture data file is copied into a
// private directory, which is the emulated machine's current directory, so
// that the program's DOS file services see it under a plain name whatever
// its host path; the display it was made for is found by checking it
// against each machine's driver.
#include "tools/korvitus-pid/pid_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "display/display.h"
#include "engine/flows.h"
#include "engine/pid_load_check.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "frontend/headless.h"
#include "frontend/safe_write.h"
#include "frontend/session.h"
#include "machine/screen.h"
#include "shell/program.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

const char tool_version[] = "korvitus-pid 1.0";
const char tool_software[] = "korvitus-pid 1.0 (KORVITUS 2.1)";

namespace {

fs::path start_dir, work_dir;
const char input_name[] = "INPUT.PID";

// Reads no more than a picture data file, or a PNG holding one, can be,
// and only from a regular file: a device or a FIFO is never read from.
bool read_input(const std::string& path, std::string& data, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = S_ISDIR(st.st_mode) ? "cannot read: is a directory" : "cannot read: not a regular file";
    ::close(fd);
    return false;
  }
  data.clear();
  char buf[65536];
  long largest = PID_LARGEST_FILE;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::string("cannot read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() >= 8 && png_has_signature(data)) largest = png_largest_file;
    if (static_cast<long>(data.size()) > largest || st.st_size > largest) {
      why = "larger than any picture data file" + std::string(largest == PID_LARGEST_FILE ? "" : " in a PNG") + " (" +
            std::to_string(largest) + " bytes)";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Takes the picture data file out of a PNG.
bool unwrap_png(tool_file& f) {
  std::string why;
  if (!png_decode(f.data, f.png_info, why, false, true)) {
    f.failure = "damaged PNG: " + why;
    return false;
  }
  f.png_read = true;
  if (!f.png_info.extras.has_file) {
    f.failure = "no picture data file in this PNG";
    return false;
  }
  f.data = f.png_info.extras.file;
  return true;
}

bool put_work_file(const std::string& data, std::string& why) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work_dir, ec)) fs::remove_all(e.path(), ec);
  std::FILE* out = std::fopen((work_dir / input_name).c_str(), "wb");
  if (!out) {
    why = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
  if (std::fclose(out) != 0 || !written) {
    why = "cannot copy into " + work_dir.string();
    return false;
  }
  return true;
}

// Switches the machine on with its display driver bound and the program's
// state as at its start; keys come from the script.
void power_on(machine_kind kind, const std::string& script) { headless_session(kind, script); }

pid_limits bound_limits() { return pid_load_limits(); }

void check_input(pid_summary& s) {
  in_name = input_name;
  pid_check(bound_limits(), s);
}

// The parameter record as a load leaves it: the form walked in load mode.
bool load_params() {
  in_name = input_name;
  if (pid_open_quiet() != 0) return false;
  load_mode = 1;
  param_form();
  load_mode = 0;
  pid_close_input();
  return true;
}

void read_params(tool_file& f) {
  if (!load_params()) return;
  f.have_params = true;
  f.x_min = x_min;
  f.x_max = x_max;
  f.y_min = y_min;
  f.y_max = y_max;
  f.image_colors = image_colors;
  f.max_iter = max_iter;
  for (int k = 0; k < 16; k++) {
    f.level_color[k] = level_color[k];
    f.contour[k] = contour[k];
  }
}

// The replay draws each block record as the load flow does.
void fill_block(int16_t color, int16_t x, int16_t y) {
  scr_fill_rect(x, y, static_cast<int16_t>(x + block_size - 1), static_cast<int16_t>(y + block_size - 1), color);
}

replay_watch watching;
void fill_watched_block(int16_t color, int16_t x, int16_t y) {
  fill_block(color, x, y);
  watching.block();
}

// What a PNG's own text says of its picture must be what its file says:
// a file altered inside the PNG (its check sum made to fit) shows here.
std::string text_mismatch(const tool_file& f) {
  const std::vector<png_text_entry> expected =
      picture_text(tool_note(f), f.machine, tool_software, png_creation_time());
  for (const char* key : {png_key::x_range, png_key::y_range, png_key::image_colors, png_key::level_colors,
                          png_key::contours, png_key::max_iter, png_key::complete, png_key::state})
    for (const png_text_entry& said : f.png_info.extras.text) {
      if (said.keyword != key) continue;
      for (const png_text_entry& e : expected)
        if (e.keyword == key && e.text != said.text)
          return "the picture data file in the PNG does not match the PNG's text (" + std::string(key) + " \"" +
                 said.text + "\", the file \"" + e.text + "\")";
    }
  return "";
}

std::string halt_text(const machine_halt& h) {
  return "the program stopped (exit code " + std::to_string(h.code) + ")";
}

}  // namespace

bool tool_begin(std::string& why) {
  std::error_code ec;
  start_dir = fs::current_path(ec);
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvitus-pid-XXXXXX";
  if (ec || mkdtemp(tmpl.data()) == nullptr) {
    why = std::strerror(errno);
    return false;
  }
  work_dir = tmpl;
  fs::current_path(work_dir, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  return true;
}

void tool_end() {
  std::error_code ec;
  fs::current_path(start_dir, ec);
  if (!work_dir.empty()) fs::remove_all(work_dir, ec);
  work_dir.clear();
}

std::string tool_host_path(const std::string& p) {
  const fs::path path(p);
  return (path.is_absolute() ? path : start_dir / path).string();
}

tool_file tool_examine(const std::string& path) {
  tool_file f;
  f.path = path;
  if (!read_input(tool_host_path(path), f.data, f.failure)) return f;
  f.png = png_has_signature(f.data);
  if (f.png && !unwrap_png(f)) return f;
  std::string why;
  if (!put_work_file(f.data, why)) {
    f.failure = "cannot copy: " + why;
    return f;
  }
  try {
    for (machine_kind kind : {MACHINE_PC, MACHINE_Z100}) {
      power_on(kind, "");
      check_input(f.summary);
      if (f.summary.verdict == PID_OTHER_DISPLAY) continue;
      f.known_display = true;
      f.machine = kind;
      f.display_name = scr_name();
      f.width = scr_width();
      f.height = scr_height();
      f.colors = scr_colors();
      // The parameter block is sound when the damage lies beyond it.
      if (f.summary.verdict == PID_SOUND || tool_drawable(f)) read_params(f);
      if (f.png && f.summary.verdict == PID_SOUND) f.failure = text_mismatch(f);
      break;
    }
  } catch (const machine_halt& h) {
    f.failure = halt_text(h);
  }
  return f;
}

bool tool_sound(const tool_file& f) { return f.failure.empty() && f.known_display && f.summary.verdict == PID_SOUND; }

bool tool_drawable(const tool_file& f) {
  return f.failure.empty() && f.known_display &&
         (f.summary.verdict == PID_SOUND || (f.summary.verdict == PID_DAMAGED && f.summary.binary_offset > 0));
}

bool tool_replay(const tool_file& f, screen_image& img, std::string& why, const replay_watch& watch) {
  try {
    power_on(f.machine, "");
    scr_clear();
    watching = watch;
    pid_walk_block = watch.block ? fill_watched_block : fill_block;
    pid_walk_pass = watch.pass;
    pid_summary s;
    check_input(s);
    pid_walk_block = nullptr;
    pid_walk_pass = nullptr;
    if (s.verdict != f.summary.verdict || s.offset != f.summary.offset) {
      why = "the file changed while it was read";
      return false;
    }
    screen_capture(img);
  } catch (const machine_halt& h) {
    pid_walk_block = nullptr;
    pid_walk_pass = nullptr;
    why = halt_text(h);
    return false;
  }
  return true;
}

bool tool_read_work_file(const std::string& name, std::string& data, std::string& why) {
  std::ifstream in(work_dir / name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  if (!in) {
    why = "cannot read " + name + " in the working directory";
    return false;
  }
  data = all.str();
  return true;
}

bool tool_load_parameters(const tool_file& f, const std::string& script, std::string& why) {
  try {
    power_on(f.machine, script);
    if (load_params()) return true;
    why = "the parameters cannot be read again";
  } catch (const machine_halt& h) {
    why = halt_text(h);
  }
  return false;
}

bool tool_rev1(const tool_file& f, std::string& data, std::string& why) {
  if (f.summary.rev1) {
    data = f.data;
    return true;
  }
  // The load flow rewrites an older file in the rev. 1 form. An interrupted
  // one is stopped by a key at the first poll after the replay (one poll
  // for each block record and one for each pass's end), so the copy holds
  // the same interruption section, written again by the program.
  std::string script = "\\r";
  if (f.summary.interrupted) {
    long polls = 0;
    for (int k = 0; k < f.summary.pass_count; k++) polls += f.summary.passes[k].blocks + 1;
    script += "{poll " + std::to_string(polls + 1) + "}x";
  }
  try {
    power_on(f.machine, script);
    std::strcpy(pic_name, "INPUT");
    std::strcpy(pic_ext, ".PID");
    image_view_menu = 0;
    load_flow();
    image_view_menu = 1;
    pid_summary s;
    check_input(s);
    if (s.verdict != PID_SOUND || !s.rev1 || s.interrupted != f.summary.interrupted) {
      why = "the load flow did not rewrite the file";
      return false;
    }
  } catch (const machine_halt& h) {
    image_view_menu = 1;
    why = halt_text(h) + ": " + headless_transcript();
    return false;
  }
  std::FILE* in = std::fopen((work_dir / input_name).c_str(), "rb");
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  data.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
  std::fclose(in);
  return true;
}

int tool_write(const std::string& input, const std::string& out, const std::string& data, bool replace,
               const char* force_hint) {
  std::string why;
  switch (safe_write(out == "-" ? out : tool_host_path(out), data, replace, why)) {
    case SAFE_WRITTEN: return TOOL_OK;
    case SAFE_EXISTS:
      std::cerr << "korvitus-pid: " << out << " exists" << (force_hint ? force_hint : "") << "\n";
      return TOOL_REFUSED;
    default:
      std::cerr << "korvitus-pid: " << input << ": cannot write " << (out == "-" ? "standard output" : out) << ": "
                << why << "\n";
      return TOOL_REFUSED;
  }
}

screen_note tool_note(const tool_file& f) {
  screen_note n;
  n.picture = !tool_sound(f) ? PICTURE_PARTIAL : f.summary.complete ? PICTURE_COMPLETE : PICTURE_INTERRUPTED;
  n.x_min = f.x_min;
  n.x_max = f.x_max;
  n.y_min = f.y_min;
  n.y_max = f.y_max;
  n.image_colors = f.image_colors;
  n.max_iter = f.max_iter;
  for (int k = 0; k < 16; k++) {
    n.level_color[k] = f.level_color[k];
    n.contour[k] = f.contour[k];
  }
  // A PNG's file keeps the name the PNG gave it.
  for (const png_text_entry& t : f.png_info.extras.text)
    if (t.keyword == png_key::file) n.file_name = t.text;
  if (n.file_name.empty()) n.file_name = fs::path(f.path).filename().string();
  if (tool_sound(f)) n.file = f.data;
  return n;
}
