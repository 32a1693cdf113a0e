// korvitus-pid's work on one file. The file is copied into a private
// directory, which is the emulated machine's current directory, so that the
// program's DOS file services see it under a plain name whatever its host
// path; the display it was made for is found by checking it against each
// machine's driver.
#include "tools/korvitus-pid/pid_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display/display.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "frontend/headless.h"
#include "frontend/session.h"
#include "frontend/outputs.h"
#include "machine/screen.h"
#include "shell/program.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

fs::path start_dir, work_dir;
const char input_name[] = "INPUT.PID";

fs::path host_path(const std::string& p) {
  const fs::path path(p);
  return path.is_absolute() ? path : start_dir / path;
}

bool read_host(const fs::path& p, std::string& data, std::string& why) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    why = "is a directory";
    return false;
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    why = "read error";
    return false;
  }
  data = ss.str();
  return true;
}

// Writes beside the target first, so that the target is either the old
// file or the whole new one.
bool write_host(const fs::path& p, const std::string& data, std::string& why) {
  const fs::path temp = p.parent_path() / (".korvitus-pid-" + std::to_string(getpid()) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << data;
    out.flush();
    if (!out) {
      why = std::strerror(errno);
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, p, ec);
  if (ec) {
    why = ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// Switches the machine on with its display driver bound and the program's
// state as at its start; keys come from the script.
void power_on(machine_kind kind, const std::string& script) { headless_session(kind, script); }

pid_limits bound_limits() {
  return {scr_colors(), scr_width(), scr_height(), float(scr_aspect()), PAIR_POOL_SIZE - 1};
}

void check_input(pid_summary& s) {
  in_name = input_name;
  pid_check(bound_limits(), s);
}

// The parameter record as a load leaves it: the form walked in load mode.
void read_params(tool_file& f) {
  in_name = input_name;
  if (pid_open_quiet() != 0) return;
  load_mode = 1;
  param_form();
  load_mode = 0;
  pid_close_input();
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

const char* machine_word(machine_kind k) { return k == MACHINE_Z100 ? "z100" : "pc"; }

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", double(v));
  return buf;
}

std::string status_word(const tool_file& f) {
  if (!f.failure.empty()) return "unreadable";
  if (!tool_sound(f)) return f.summary.verdict == PID_NOT_PID ? "not a picture data file" : "damaged";
  return f.summary.complete ? "complete" : "interrupted";
}

template <typename T>
std::string join(const T* v, int n, const char* sep) {
  std::string out;
  for (int k = 0; k < n; k++) out += (k ? sep : "") + std::to_string(v[k]);
  return out;
}

int16_t interrupted_size(const pid_summary& s) { return s.passes[s.pass_count - 1].size; }

// The replay draws each block record as the load flow does.
void fill_block(int16_t color, int16_t x, int16_t y) {
  scr_fill_rect(x, y, int16_t(x + block_size - 1), int16_t(y + block_size - 1), color);
}

}  // namespace

bool tool_begin(std::string& why) {
  std::error_code ec;
  start_dir = fs::current_path(ec);
  char tmpl[] = "/tmp/korvitus-pid-XXXXXX";
  if (ec || mkdtemp(tmpl) == nullptr) {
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
}

tool_file tool_examine(const std::string& path) {
  tool_file f;
  f.path = path;
  std::string data;
  if (!read_host(host_path(path), data, f.failure)) return f;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work_dir, ec)) fs::remove_all(e.path(), ec);
  std::string why;
  if (!write_host(work_dir / input_name, data, why)) {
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
      if (f.summary.verdict == PID_SOUND || (f.summary.verdict == PID_DAMAGED && f.summary.binary_offset > 0))
        read_params(f);
      break;
    }
  } catch (const machine_halt& h) {
    f.failure = "the program stopped (exit code " + std::to_string(h.code) + ")";
  }
  return f;
}

bool tool_sound(const tool_file& f) {
  return f.failure.empty() && f.known_display && f.summary.verdict == PID_SOUND;
}

std::string tool_damage_line(const tool_file& f) {
  const pid_summary& s = f.summary;
  char buf[200];
  if (!f.failure.empty()) return "cannot read: " + f.failure;
  if (s.verdict == PID_NOT_PID) return "not a picture data file (header line refused)";
  if (s.verdict == PID_UNREADABLE) return "cannot be opened";
  if (!f.known_display) {
    std::snprintf(buf, sizeof buf, "made for no known display (%g colors, %g x %g, aspect %g)",
                  double(s.hardware[0]), double(s.hardware[1]), double(s.hardware[2]),
                  double(s.hardware[3]));
    return buf;
  }
  if (s.verdict == PID_DAMAGED) {
    std::snprintf(buf, sizeof buf, "damaged at byte %ld: %s", s.offset, s.damage);
    return buf;
  }
  return "ok";
}

std::string tool_info_text(const tool_file& f) {
  std::ostringstream o;
  const pid_summary& s = f.summary;
  o << f.path << ":\n";
  if (!f.failure.empty() || s.verdict == PID_NOT_PID || s.verdict == PID_UNREADABLE) {
    o << "  " << tool_damage_line(f) << "\n";
    return o.str();
  }
  o << "  form: " << (s.rev1 ? "rev. 1" : "older form (plain 16-bit words)") << "\n";
  if (f.known_display)
    o << "  machine: " << machine_word(f.machine) << " (" << f.display_name << ", " << f.width << " x "
      << f.height << ", " << f.colors << " colors)\n";
  if (f.have_params) {
    o << "  view: " << number(f.x_min) << " <= x <= " << number(f.x_max) << ", " << number(f.y_min)
      << " <= y <= " << number(f.y_max) << " (derived)\n";
    o << "  image colors: " << f.image_colors << "\n";
    o << "  level colors: " << join(f.level_color, f.image_colors, " ") << "\n";
    o << "  contours: " << join(f.contour, f.image_colors - 1, " ") << "\n";
    o << "  max_iter: " << f.max_iter << "\n";
  }
  if (s.binary_offset > 0 && s.pass_count + s.complete > 0)
    o << "  peak: (" << s.peak_x << ", " << s.peak_y << ") level " << s.peak_level << "\n";
  for (int k = 0; k < s.pass_count; k++)
    o << "  pass " << k + 1 << ": block size " << s.passes[k].size << ", " << s.passes[k].blocks
      << " block records\n";
  if (tool_sound(f)) {
    if (s.complete) {
      o << "  image: complete\n";
    } else {
      o << "  image: interrupted in pass " << s.pass_count << " (block size " << interrupted_size(s) << ")\n";
      o << "  peak blocks: previous pass (" << s.prev_peak_bx << ", " << s.prev_peak_by << "), this pass ("
        << s.peak_bx << ", " << s.peak_by << ")\n";
      o << "  lists:";
      for (int k = 0; k < 6; k++) o << " " << pid_list_names[k] << " " << s.list_sizes[k];
      o << "\n";
    }
    if (s.trailing > 0) o << "  " << s.trailing << " bytes after the end, which nothing reads\n";
  } else {
    o << "  " << tool_damage_line(f) << "\n";
  }
  return o.str();
}

std::string tool_info_json(const tool_file& f) {
  const pid_summary& s = f.summary;
  std::ostringstream o;
  o << "{\"file\":" << json_string(f.path) << ",\"status\":" << json_string(status_word(f));
  if (!tool_sound(f)) {
    o << ",\"problem\":" << json_string(tool_damage_line(f));
    if (s.verdict == PID_DAMAGED) o << ",\"offset\":" << s.offset;
  }
  if (!f.failure.empty() || s.verdict == PID_NOT_PID || s.verdict == PID_UNREADABLE) return o.str() + "}";
  o << ",\"form\":" << (s.rev1 ? "\"rev. 1\"" : "\"older\"");
  if (f.known_display)
    o << ",\"machine\":\"" << machine_word(f.machine) << "\",\"display\":{\"name\":" << json_string(f.display_name)
      << ",\"width\":" << f.width << ",\"height\":" << f.height << ",\"colors\":" << f.colors << "}";
  if (f.have_params) {
    o << ",\"view\":{\"x_min\":" << number(f.x_min) << ",\"x_max\":" << number(f.x_max)
      << ",\"y_min\":" << number(f.y_min) << ",\"y_max\":" << number(f.y_max) << "}";
    o << ",\"image_colors\":" << f.image_colors << ",\"level_colors\":[" << join(f.level_color, f.image_colors, ",")
      << "],\"contours\":[" << join(f.contour, f.image_colors - 1, ",") << "],\"max_iter\":" << f.max_iter;
  }
  if (s.binary_offset > 0 && s.pass_count + s.complete > 0)
    o << ",\"peak\":{\"x\":" << s.peak_x << ",\"y\":" << s.peak_y << ",\"level\":" << s.peak_level << "}";
  o << ",\"passes\":[";
  for (int k = 0; k < s.pass_count; k++)
    o << (k ? "," : "") << "{\"block_size\":" << s.passes[k].size << ",\"blocks\":" << s.passes[k].blocks << "}";
  o << "]";
  if (tool_sound(f) && s.interrupted) {
    o << ",\"interrupted\":{\"pass\":" << s.pass_count << ",\"block_size\":" << interrupted_size(s)
      << ",\"peak_blocks\":[" << s.prev_peak_bx << "," << s.prev_peak_by << "," << s.peak_bx << "," << s.peak_by
      << "],\"lists\":{";
    for (int k = 0; k < 6; k++) o << (k ? "," : "") << "\"" << pid_list_names[k] << "\":" << s.list_sizes[k];
    o << "}}";
  }
  if (tool_sound(f)) o << ",\"trailing_bytes\":" << s.trailing;
  return o.str() + "}";
}

bool tool_render(const tool_file& f, const std::string& out, bool aspect, std::string& why) {
  screen_image img;
  try {
    power_on(f.machine, "");
    scr_clear();
    pid_walk_block = fill_block;
    pid_summary s;
    check_input(s);
    pid_walk_block = nullptr;
    if (s.verdict != PID_SOUND) {
      why = "the file changed while it was read";
      return false;
    }
    screen_capture(img);
  } catch (const machine_halt& h) {
    pid_walk_block = nullptr;
    why = "the program stopped (exit code " + std::to_string(h.code) + ")";
    return false;
  }
  if (aspect) {
    // The display as it was seen: 4:3, each row repeated or left out.
    screen_image wide = img;
    wide.height = img.width * 3 / 4;
    wide.pixels.resize(size_t(wide.width) * wide.height);
    for (int y = 0; y < wide.height; y++) {
      const int from = y * img.height / wide.height;
      std::memcpy(&wide.pixels[size_t(y) * wide.width], &img.pixels[size_t(from) * img.width], size_t(img.width));
    }
    img = wide;
  }
  if (!png_write_indexed(host_path(out).string(), img)) {
    why = "cannot write " + out;
    return false;
  }
  return true;
}

bool tool_convert(const tool_file& f, const std::string& out, std::string& why) {
  std::string data;
  if (f.summary.rev1) {
    if (!read_host(work_dir / input_name, data, why)) return false;
    return write_host(host_path(out), data, why);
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
    why = "the program stopped (exit code " + std::to_string(h.code) + "): " + headless_transcript();
    return false;
  }
  if (!read_host(work_dir / input_name, data, why)) return false;
  return write_host(host_path(out), data, why);
}
