// What info and check say about a file: the text for people, and JSON.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/pid_file.h"
#include "tools/korvitus-pid/pid_tool.h"

namespace {

// Objects keep the order their members are given in; numbers of the
// parameter record are floats, written in the fewest digits that read
// back as the same float.
using json =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

const char* machine_word(machine_kind k) { return k == MACHINE_Z100 ? "z100" : "pc"; }

std::string number(float v) {
  char buf[32];
  // Nine significant digits are enough for a float to read back unchanged, at the cost of noise in
  // short values: 0.1 prints as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// The failure is tested first, since the summary may be unset then. "damaged" also covers a file
// that no display accepts; tool_damage_line tells the two apart.
std::string status_word(const tool_file& f) {
  if (!f.failure.empty()) return "unreadable";
  if (!tool_sound(f)) return f.summary.verdict == PID_NOT_PID ? "not a picture data file" : "damaged";
  return f.summary.complete ? "complete" : "interrupted";
}

// The separator goes before each number but the first, so an n of zero or less gives an empty
// string.
std::string join(const int* v, int n, const char* sep) {
  std::string out;
  for (int k = 0; k < n; k++) {
    if (k) out += sep;
    out += std::to_string(v[k]);
  }
  return out;
}

// Needs pass_count of at least 1, or it would index before the array. The last pass recorded is
// the one the interruption fell in.
int16_t interrupted_size(const pid_summary& s) { return s.passes[s.pass_count - 1].size; }

// Nothing past the PNG's own lines or the failure can be said.
bool no_file(const tool_file& f) {
  // A failure hides even a filled summary, as when a PNG's text disagrees with its file. Damaged
  // files and those for another display pass, so that their form and passes are still reported.
  return !f.failure.empty() || f.summary.verdict == PID_NOT_PID || f.summary.verdict == PID_UNREADABLE;
}

void png_lines(std::ostringstream& o, const tool_file& f) {
  const png_contents& p = f.png_info;
  o << "  PNG: " << p.width << " x " << p.height;
  if (p.extras.aspect_x && p.extras.aspect_y)
    o << ", pixels per unit " << p.extras.aspect_x << " : " << p.extras.aspect_y;
  if (p.extras.has_file) o << ", picture data file of " << p.extras.file.size() << " bytes";
  o << "\n";
  for (const png_text_entry& t : p.extras.text) o << "    " << t.keyword << ": " << t.text << "\n";
}

}  // namespace

// The order of the tests matters: tool_examine sets known_display for every verdict except
// PID_OTHER_DISPLAY, so the display test means something only once failures have been ruled out.
std::string tool_damage_line(const tool_file& f) {
  const pid_summary& s = f.summary;
  char buf[200];
  if (!f.failure.empty()) return f.failure;
  if (s.verdict == PID_NOT_PID) return "not a picture data file (header line refused)";
  if (s.verdict == PID_UNREADABLE) return "cannot be opened";
  if (!f.known_display) {
    std::snprintf(buf, sizeof buf, "made for no known display (%g colors, %g x %g, aspect %g)",
                  static_cast<double>(s.hardware[0]), static_cast<double>(s.hardware[1]),
                  static_cast<double>(s.hardware[2]), static_cast<double>(s.hardware[3]));
    return buf;
  }
  if (s.verdict == PID_DAMAGED) {
    // A long damage text is cut to fit the buffer, not written past it.
    std::snprintf(buf, sizeof buf, "damaged at byte %ld: %s", s.offset, s.damage);
    // Unwrapping replaced the PNG's bytes with the file it carried, so the offset counts from the
    // start of that file.
    return std::string(buf) + (f.png ? " (of the picture data file in the PNG)" : "");
  }
  return "ok";
}

std::string tool_info_text(const tool_file& f) {
  std::ostringstream o;
  const pid_summary& s = f.summary;
  o << f.path << ":\n";
  // This comes before the early return so that a PNG carrying no picture data file still has its
  // size and text shown.
  if (f.png_read) png_lines(o, f);
  if (no_file(f)) {
    o << "  " << tool_damage_line(f) << "\n";
    return o.str();
  }
  o << "  form: " << (s.rev1 ? "rev. 1" : "older form (plain 16-bit words)") << "\n";
  if (f.known_display)
    o << "  machine: " << machine_word(f.machine) << " (" << f.display_name << ", " << f.width << " x " << f.height
      << ", " << f.colors << " colors)\n";
  if (f.have_params) {
    o << "  view: " << number(f.x_min) << " <= x <= " << number(f.x_max) << ", " << number(f.y_min)
      << " <= y <= " << number(f.y_max) << " (derived)\n";
    o << "  image colors: " << f.image_colors << "\n";
    o << "  level colors: " << join(f.level_color, f.image_colors, " ") << "\n";
    // There is one contour fewer than there are colors: 4 image colors list 4 level colors and 3
    // contours. Both arrays hold 16 entries, which bounds image_colors.
    o << "  contours: " << join(f.contour, f.image_colors - 1, " ") << "\n";
    o << "  max_iter: " << f.max_iter << "\n";
  }
  // complete counts as one here, so a complete file shows its peak even with no pass recorded.
  if (s.binary_offset > 0 && s.pass_count + s.complete > 0)
    o << "  peak: (" << s.peak_x << ", " << s.peak_y << ") level " << s.peak_level << "\n";
  for (int k = 0; k < s.pass_count; k++)
    o << "  pass " << k + 1 << ": block size " << s.passes[k].size << ", " << s.passes[k].blocks << " block records\n";
  if (tool_sound(f)) {
    if (s.complete) {
      o << "  image: complete\n";
    } else {
      // Passes are numbered from 1, so the count is also the number of the last one.
      o << "  image: interrupted in pass " << s.pass_count << " (block size " << interrupted_size(s) << ")\n";
      o << "  peak blocks: previous pass (" << s.prev_peak_bx << ", " << s.prev_peak_by << "), this pass (" << s.peak_bx
        << ", " << s.peak_by << ")\n";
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
  json o;
  o["file"] = f.path;
  o["status"] = status_word(f);
  if (!tool_sound(f)) {
    o["problem"] = tool_damage_line(f);
    // The offset is a place of damage only under this verdict.
    if (f.failure.empty() && s.verdict == PID_DAMAGED) o["offset"] = s.offset;
  }
  if (f.png_read) {
    // ordered_map keeps its members in a vector, so adding a key to o can invalidate this
    // reference; p must be finished before o gets another member.
    json& p = o["png"];
    p["width"] = f.png_info.width;
    p["height"] = f.png_info.height;
    if (f.png_info.extras.aspect_x) p["pixels_per_unit"] = {f.png_info.extras.aspect_x, f.png_info.extras.aspect_y};
    p["text"] = json::object();
    // A repeated keyword keeps its last text here, while the text report prints each entry.
    for (const png_text_entry& t : f.png_info.extras.text) p["text"][t.keyword] = t.text;
    p["picture_data_bytes"] = f.png_info.extras.has_file ? static_cast<long>(f.png_info.extras.file.size()) : 0L;
  }
  // Paths and PNG texts may not be valid UTF-8; the replace handler substitutes such bytes where
  // the default would throw. The -1 keeps the output on one line.
  if (no_file(f)) return o.dump(-1, ' ', false, json::error_handler_t::replace);
  o["form"] = s.rev1 ? "rev. 1" : "older";
  if (f.known_display) {
    o["machine"] = machine_word(f.machine);
    o["display"] = {{"name", f.display_name}, {"width", f.width}, {"height", f.height}, {"colors", f.colors}};
  }
  if (f.have_params) {
    o["view"] = {{"x_min", f.x_min}, {"x_max", f.x_max}, {"y_min", f.y_min}, {"y_max", f.y_max}};
    o["image_colors"] = f.image_colors;
    o["level_colors"] = std::vector<int>(f.level_color, f.level_color + f.image_colors);
    // The end pointer must not fall before the start, so image_colors has to be at least 1.
    o["contours"] = std::vector<int>(f.contour, f.contour + f.image_colors - 1);
    o["max_iter"] = f.max_iter;
  }
  if (s.binary_offset > 0 && s.pass_count + s.complete > 0)
    o["peak"] = {{"x", s.peak_x}, {"y", s.peak_y}, {"level", s.peak_level}};
  // Starting from an explicit array makes a file without passes give [] and not null.
  json passes = json::array();
  for (int k = 0; k < s.pass_count; k++)
    passes.push_back({{"block_size", s.passes[k].size}, {"blocks", s.passes[k].blocks}});
  o["passes"] = passes;
  if (tool_sound(f) && s.interrupted) {
    json lists = json::object();
    for (int k = 0; k < 6; k++) lists[pid_list_names[k]] = s.list_sizes[k];
    // peak_blocks is a flat array of four: x and y for the previous pass, then x and y for this
    // one.
    o["interrupted"] = {{"pass", s.pass_count},
                        {"block_size", interrupted_size(s)},
                        {"peak_blocks", {s.prev_peak_bx, s.prev_peak_by, s.peak_bx, s.peak_by}},
                        {"lists", lists}};
  }
  // Written even when zero, unlike in the text report.
  if (tool_sound(f)) o["trailing_bytes"] = s.trailing;
  return o.dump(-1, ' ', false, json::error_handler_t::replace);
}
