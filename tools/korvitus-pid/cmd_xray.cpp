// xray: how the tracer made a picture. The image is computed again from the
// file's parameters on its machine while the engine is watched: every block
// it evaluates, with its pass, and every point it iterates, with its
// iterations. The picture must come out as the file draws it (the tool
// checks). An interrupted file is computed as far as its records go.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "display/display.h"
#include "engine/eval.h"
#include "engine/flows.h"
#include "engine/orbit.h"
#include "engine/tracer.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/frontend_link.h"
#include "shell/program.h"
#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"
#include "tools/korvitus-pid/xray.h"

namespace {

// Replays the file's records into one picture, then makes the picture again from the parameters
// with hooks in the engine, and reports how the work was spread over the passes. compute sets the
// hooks, runs create_picture, removes them and counts what iterating each pixel would have cost.
// The hooks share the global watch, which points into the xray_result; entry 0 of its passes is
// the peak search. Only if both pictures agree pixel for pixel are the PNG and, after it, the
// summary written.
struct xray_options {
  std::string out;
  bool json = false;
  int scale = 1;
};

// The watch, on the machine's thread.
struct xray_watch {
  xray_result* x = nullptr;
  size_t last = 0;       // the pass of the point iterated last
  uint64_t counted = 0;  // machine_stats.iterations when last looked at
  // An interrupted file: the image stops once the records of its last pass
  // are made again.
  size_t stop_pass = 0;  // 0: never
  long stop_records = 0, records = 0;
};
xray_watch watch;

// The pass of this block size, a new one when the size is new.
size_t pass_index(int16_t size) {
  std::vector<xray_pass>& p = watch.x->passes;
  // Only the newest pass is compared, so a size that came back after another would open a second
  // entry.
  if (p.back().size != size) p.push_back({size});
  return p.size() - 1;
}

// Charges what was counted since the last look to the pass of the point iterated last, so it must
// run before last moves on. With counted at 100, the counter at 140 and last at 2, pass 2 gets 40.
void settle_iterations() {
  watch.x->passes[watch.last].iterations += machine_stats.iterations - watch.counted;
  watch.counted = machine_stats.iterations;
}

void point_iterated() {
  settle_iterations();
  // Points that are no pixel's own are those of the peak search.
  watch.last = eval.point_of_pixel ? pass_index(block_size) : 0;
  ++watch.x->passes[watch.last].points;
}

// A negative old_color marks a trial, which counts only as tried and leaves the pixel maps alone.
// Other blocks overwrite the maps, so a pixel belongs to the last block that covered it.
void block_evaluated(int16_t old_color) {
  xray_result& x = *watch.x;
  const size_t k = pass_index(block_size);
  if (old_color < 0) {
    ++x.passes[k].tried;
    return;
  }
  ++x.passes[k].blocks;
  const int x0 = tracer.blk_x, y0 = tracer.blk_y;
  const int x1 = std::min(x0 + block_size, x.width), y1 = std::min(y0 + block_size, x.height);
  for (int y = y0; y < y1; ++y)
    for (int px = x0; px < x1; ++px) {
      x.pass_of[static_cast<size_t>(y) * x.width + px] = static_cast<uint8_t>(k);
      // Only the block's top left pixel counts as evaluated; the others lose any older mark.
      x.evaluated[static_cast<size_t>(y) * x.width + px] = px == x0 && y == y0;
    }
  // Only blocks that change the colour count towards the records the file holds for its last pass.
  if (k == watch.stop_pass && level_color[eval.cur_level] != old_color) ++watch.records;
}

// The key that stops an interrupted file's image where the file stops: at
// the first poll of its last pass after that pass's records.
const frontend_link* headless;
frontend_link stopper;
// Answers a key poll with x once the last pass of an interrupted file has made its records,
// otherwise with the headless frontend's answer. The newest pass must also have the current
// block_size, so no key comes once the engine is at another size.
int stopping_query() {
  const std::vector<xray_pass>& p = watch.x->passes;
  if (watch.stop_pass && p.size() - 1 == watch.stop_pass && p.back().size == block_size &&
      watch.records >= watch.stop_records)
    return 'x';
  return headless->key_query();
}

// compute calls this on both ways out of create_picture. headless is cleared, so another call
// leaves the frontend as it is.
void unwatch() {
  iterate_watch = nullptr;
  eval_block_watch = nullptr;
  if (headless) frontend = headless;
  headless = nullptr;
  image_view_menu = 1;
}

// The image computed again, watched; its picture and the work of every
// pixel computed alike.
bool compute(const tool_file& f, xray_result& x, std::string& why) {
  // A key only at the two-billionth query: never, within one image.
  if (!tool_load_parameters(f, "{poll 2000000000}x", why)) return false;
  x.width = scr_width();
  x.height = scr_height();
  // The entry for the peak search must exist before the hooks run, since pass_index looks at the
  // last entry.
  x.passes = {xray_pass{}};
  x.pass_of.assign(static_cast<size_t>(x.width) * x.height, 0);
  x.evaluated.assign(x.pass_of.size(), 0);
  const pid_summary& s = f.summary;
  watch = xray_watch{&x, 0, machine_stats.iterations, 0, 0, 0};
  if (s.interrupted) {
    // The summary's passes count from 0, those in x from 1 after the peak search: with pass_count
    // 3, stop_pass is 3 and the records come from passes[2].
    watch.stop_pass = static_cast<size_t>(s.pass_count);
    watch.stop_records = s.passes[s.pass_count - 1].blocks;
  }
  headless = frontend;
  // A copy in which only the key query differs; it is global because frontend points at it while
  // the picture is made.
  stopper = *frontend;
  stopper.key_query = stopping_query;
  frontend = &stopper;
  iterate_watch = point_iterated;
  eval_block_watch = block_evaluated;
  std::strcpy(pic_name, "XRAY");
  std::strcpy(pic_ext, ".PID");
  image_view_menu = 0;
  try {
    create_picture();
  } catch (const machine_halt& h) {
    unwatch();
    why = "the program stopped (exit code " + std::to_string(h.code) + ")";
    return false;
  }
  // The last point has no successor to settle it. Both calls come before the loop below, so that
  // nothing iterated there is charged to a pass.
  settle_iterations();
  unwatch();
  screen_capture(x.picture);
  const int16_t width = scr_width(), height = scr_height();
  for (int16_t py = 0; py < height; ++py)
    for (int16_t px = 0; px < width; ++px) {
      float cx, cy;
      pixel_point(px, py, cx, cy);
      // Filled pixels are iterated here too, which gives the cost without tracing.
      x.every_iterations += static_cast<uint64_t>(orbit_count(cx, cy, max_iter));
      const size_t i = static_cast<size_t>(py) * x.width + px;
      // Each pixel lands in one pass or in filled, so together they make up the whole image.
      // Pixels that no block of an interrupted image reached count as filled.
      if (x.evaluated[i])
        ++x.passes[x.pass_of[i]].pixels;
      else
        ++x.filled;
    }
  x.every_points = static_cast<long>(x.width) * x.height;
  return true;
}

struct totals {
  long blocks = 0, tried = 0, points = 0;
  uint64_t iterations = 0;
};
totals sum(const xray_result& x) {
  totals t;
  for (const xray_pass& p : x.passes) {
    t.blocks += p.blocks;
    t.tried += p.tried;
    t.points += p.points;
    t.iterations += p.iterations;
  }
  return t;
}

// The share not spent: 16,000 of 64,000 points give 0.75. It is negative when more was spent than
// the whole, and 0 when the whole is 0.
double saved(double part, double whole) { return whole > 0 ? 1.0 - part / whole : 0.0; }

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three, but not in front: 1234567
    // becomes 1,234,567.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The table's lines without the blanks of its empty last columns.
std::string trimmed(std::string text) {
  // Each round removes the blanks before one line end and keeps the newline, until no line has any
  // left.
  for (size_t end; (end = text.find(" \n")) != std::string::npos;) {
    size_t from = end;
    while (from > 0 && text[from - 1] == ' ') --from;
    text.erase(from, end + 1 - from);
  }
  return text;
}

std::string summary_text(const tool_file& f, const xray_result& x) {
  std::ostringstream o;
  const totals t = sum(x);
  char line[160];
  o << f.path << ": how the picture was made, computed again from its parameters (the same picture";
  if (f.summary.interrupted) o << ", as far as the file goes: interrupted in pass " << f.summary.pass_count;
  o << ")\n";
  std::snprintf(line, sizeof line, "  %-12s %6s %10s %10s %14s %10s\n", "pass", "block", "blocks", "points",
                "iterations", "pixels");
  o << line;
  for (size_t k = 0; k < x.passes.size(); ++k) {
    const xray_pass& p = x.passes[k];
    const std::string name = k == 0 ? "peak search" : std::to_string(k);
    std::snprintf(line, sizeof line, "  %-12s %6s %10s %10s %14s %10s\n", name.c_str(),
                  k ? std::to_string(p.size).c_str() : "", k ? grouped(static_cast<uint64_t>(p.blocks)).c_str() : "",
                  grouped(static_cast<uint64_t>(p.points)).c_str(), grouped(p.iterations).c_str(),
                  k ? grouped(static_cast<uint64_t>(p.pixels)).c_str() : "");
    o << line;
  }
  std::snprintf(line, sizeof line, "  %-12s %6s %10s %10s %14s %10s\n", "filled", "", "", "", "",
                grouped(static_cast<uint64_t>(x.filled)).c_str());
  o << line;
  std::snprintf(line, sizeof line, "  %-12s %6s %10s %10s %14s %10s\n", "all", "",
                grouped(static_cast<uint64_t>(t.blocks)).c_str(), grouped(static_cast<uint64_t>(t.points)).c_str(),
                grouped(t.iterations).c_str(), grouped(static_cast<uint64_t>(x.every_points)).c_str());
  o << line;
  std::snprintf(line, sizeof line, "  %-12s %6s %10s %10s %14s\n", "every pixel", "", "",
                grouped(static_cast<uint64_t>(x.every_points)).c_str(), grouped(x.every_iterations).c_str());
  o << line;
  if (t.tried)
    o << "  (" << grouped(static_cast<uint64_t>(t.tried)) << " more blocks were evaluated in trials of passes)\n";
  std::snprintf(line, sizeof line, "  the tracing saved %.1f%% of the points and %.1f%% of the iterations\n",
                100 * saved(static_cast<double>(t.points), static_cast<double>(x.every_points)),
                100 * saved(static_cast<double>(t.iterations), static_cast<double>(x.every_iterations)));
  o << line;
  return trimmed(o.str());
}

std::string summary_json(const tool_file& f, const xray_result& x) {
  const totals t = sum(x);
  nlohmann::ordered_json j;
  j["file"] = f.path;
  j["machine"] = f.machine == MACHINE_Z100 ? "z100" : "pc";
  j["width"] = x.width;
  j["height"] = x.height;
  j["image"] = f.summary.interrupted ? "interrupted" : "complete";
  // Needs no test here: xray returns before the summary when the pictures differ.
  j["same_picture"] = true;
  j["peak_search"] = {{"points", x.passes[0].points}, {"iterations", x.passes[0].iterations}};
  nlohmann::ordered_json passes = nlohmann::ordered_json::array();
  for (size_t k = 1; k < x.passes.size(); ++k) {
    const xray_pass& p = x.passes[k];
    passes.push_back({{"block_size", p.size},
                      {"blocks", p.blocks},
                      {"tried_blocks", p.tried},
                      {"points", p.points},
                      {"iterations", p.iterations},
                      {"pixels", p.pixels}});
  }
  j["passes"] = passes;
  j["filled_pixels"] = x.filled;
  j["total"] = {{"blocks", t.blocks}, {"tried_blocks", t.tried}, {"points", t.points}, {"iterations", t.iterations}};
  j["every_pixel"] = {{"points", x.every_points}, {"iterations", x.every_iterations}};
  j["saved"] = {{"points", saved(static_cast<double>(t.points), static_cast<double>(x.every_points))},
                {"iterations", saved(static_cast<double>(t.iterations), static_cast<double>(x.every_iterations))}};
  return j.dump() + "\n";
}

int xray(const std::string& path, const xray_options& o) {
  const tool_file f = examine_file(path);
  if (!f.failure.empty() || !sound_file(f)) return TOOL_REFUSED;
  screen_image drawn;
  std::string why;
  xray_result x;
  // The replay is kept in drawn before compute draws again. If it fails, compute does not run and
  // why keeps its reason.
  if (!tool_replay(f, drawn, why) || !compute(f, x, why)) {
    std::cerr << "korvitus-pid: " << path << ": " << why << "\n";
    return TOOL_REFUSED;
  }
  if (x.picture.pixels != drawn.pixels) {
    std::cerr << "korvitus-pid: " << path
              << ": computed again from its parameters, the picture is not the one the file draws"
                 " (made by another version of KORVITUS?)\n";
    return TOOL_REFUSED;
  }
  const int scale = o.scale;
  const screen_image img = xray_picture(x, scale);
  png_extras extras = picture_extras(img, tool_note(f), f.machine, tool_software, png_creation_time());
  png_aspect_4_3(x.width * scale, x.height * scale, extras.aspect_x, extras.aspect_y);
  bool titled = false;
  for (png_text_entry& t : extras.text)
    if (t.keyword == "Title") {
      // Keeps the last word of the old title. Without a blank, rfind gives npos and adding 1 wraps
      // to 0, so the whole title stays.
      t.text = "KORVITUS x-ray of " + t.text.substr(t.text.rfind(' ') + 1);
      titled = true;
    }
  if (!titled) extras.text.insert(extras.text.begin(), {"Title", "KORVITUS x-ray"});
  const int code = write_png_drawing(f, o.out, img, extras, false);
  if (code != TOOL_OK) return code;
  // With the PNG on standard output the summary goes to standard error.
  std::ostream& say = o.out == "-" ? std::cerr : std::cout;
  say << (o.json ? summary_json(f, x) : summary_text(f, x));
  return TOOL_OK;
}

}  // namespace

command_run xray_command(CLI::App& sub, command_files& files) {
  add_file_arguments(sub, files, "picture data file, or a PNG that KORVITUS made");
  auto o = std::make_shared<xray_options>();
  sub.add_option("-o,--output", o->out, "the indexed PNG to write (- for standard output)")->required();
  sub.add_flag("--json", o->json, "the summary as one JSON object");
  sub.add_option("--scale", o->scale, "each pixel N times as wide and as high")->check(CLI::Range(1, 8));
  return [&files, o] { return xray(files.paths[0], *o); };
}
