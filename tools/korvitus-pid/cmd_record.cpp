// record: the drawing that a file keeps, replayed record by record as the
// load flow draws it, as an animated GIF. The cleared screen comes first,
// then a frame after every so many block records and at the end of each
// pass, which stays a little longer, so that the passes show; the last
// frame is the picture the file draws.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "frontend/gif_writer.h"
#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

namespace {

// How many frames' time the end of a pass stays.
constexpr uint64_t pass_end_hold = 3;

struct record_options {
  std::string out;
  long blocks = 50;  // block records a frame
  int fps = 10, scale = 0;
  bool partial = false;
};

// The replay's frames, on the machine's thread.
struct replay_frames {
  gif_recording* gif = nullptr;
  long per_frame = 1, since = 0;  // block records since the last frame
  uint64_t tick = 0;
  bool begun = false;
};
replay_frames frames;

void take_frame() {
  screen_change_take(frames.gif->slot());
  frames.gif->give(frames.tick);
  frames.tick += 1;
  frames.since = 0;
}

void after_block() {
  if (++frames.since >= frames.per_frame) take_frame();
}

// A pass begins: the end of the one before shows, and stays.
void pass_begins(int16_t) {
  if (!frames.begun) {
    take_frame();  // the cleared screen
    frames.begun = true;
    return;
  }
  if (frames.since > 0) take_frame();
  frames.tick += pass_end_hold - 1;
}

int record(const std::string& path, const record_options& o) {
  const tool_file f = examine_file(path);
  bool partial;
  if (!f.failure.empty() || !drawable_file(f, o.partial, partial)) return TOOL_REFUSED;
  // The GIF is made in the private directory and written out whole.
  const char gif_name[] = "RECORD.GIF";
  const int fd = ::open(gif_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::cerr << "korvitus-pid: cannot make the recording in the working directory\n";
    return TOOL_REFUSED;
  }
  gif_settings s;
  s.fps = o.fps;
  s.scale = o.scale;
  gif_recording gif;
  gif.open(fd, f.machine, s);
  frames = replay_frames{&gif, o.blocks, 0, 0, false};
  screen_image img;
  std::string why;
  const bool replayed = tool_replay(f, img, why, {after_block, pass_begins});
  if (replayed && (frames.since > 0 || !frames.begun)) take_frame();  // the end of the last pass
  const bool written = gif.finish();
  ::close(fd);
  if (!replayed || !written) {
    std::cerr << "korvitus-pid: " << path << ": " << (replayed ? gif.error() : why) << "\n";
    return TOOL_REFUSED;
  }
  std::string data;
  if (!tool_read_work_file(gif_name, data, why)) {
    std::cerr << "korvitus-pid: " << path << ": " << why << "\n";
    return TOOL_REFUSED;
  }
  return write_drawing(f, o.out, data, partial);
}

}  // namespace

command_run record_command(CLI::App& sub, command_files& files) {
  add_file_arguments(sub, files, "picture data file, or a PNG that KORVITUS made");
  auto o = std::make_shared<record_options>();
  sub.add_option("-o,--output", o->out, "the animated GIF to write (- for standard output)")->required();
  sub.add_option("--blocks", o->blocks, "block records drawn between two frames (default 50)")
      ->check(CLI::Range(1L, 1000000L));
  sub.add_option("--fps", o->fps, "frames a second (default 10)")->check(CLI::Range(1, 50));
  sub.add_option("--scale", o->scale,
                 "N times the machine's own resolution (default: the 4:3 shape of the window, 640 x 480)")
      ->check(CLI::Range(1, 4));
  sub.add_flag("--partial", o->partial, "draw a damaged or cut file up to the damage");
  return [&files, o] { return record(files.paths[0], *o); };
}
