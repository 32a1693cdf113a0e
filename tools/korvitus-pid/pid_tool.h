// korvitus-pid: what the subcommands do with one picture data file, given
// as it is or inside a PNG that KORVITUS made. Every reading, drawing and
// writing goes through the program's own code on the emulated machine the
// file was made for.
#pragma once
#include <string>

#include "files/pid_check.h"
#include "frontend/png_file.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/screen_note.h"

// Exit codes.
constexpr int TOOL_OK = 0, TOOL_REFUSED = 1, TOOL_USAGE = 2;

extern const char tool_version[];   // "korvitus-pid 1.0"
extern const char tool_software[];  // the Software text of the PNGs it writes

struct tool_file {
  std::string path;     // as given on the command line
  std::string failure;  // why no picture data file could be read (then the rest is unset)
  // A PNG: what it carries besides the pixels.
  bool png = false;
  bool png_read = false;  // read to its end, sound
  png_contents png_info;
  std::string data;  // the picture data file, byte for byte
  pid_summary summary{};
  bool known_display = false;
  machine_kind machine = MACHINE_PC;
  // The parameter record as a load sets it (when the block was sound).
  bool have_params = false;
  float x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  int image_colors = 0, max_iter = 0;
  int level_color[16] = {}, contour[16] = {};
  std::string display_name;
  int width = 0, height = 0, colors = 0;
};

// Creates the private directory in which the program's DOS files live.
bool tool_begin(std::string& why);
void tool_end();
// A path as given, relative to the directory the tool was started in.
std::string tool_host_path(const std::string& path);

// Reads and checks the file against each display; fills everything above.
tool_file tool_examine(const std::string& path);
bool tool_sound(const tool_file& f);  // loads as it is
// Damaged past its parameter block: a replay can draw what comes before.
bool tool_drawable(const tool_file& f);
std::string tool_damage_line(const tool_file& f);  // "damaged at byte N: ..." and the like

std::string tool_info_text(const tool_file& f);
std::string tool_info_json(const tool_file& f);

// What a replay lets a subcommand watch on the machine: called after each
// block record is drawn, and at the start of each pass with its size.
struct replay_watch {
  void (*block)() = nullptr;
  void (*pass)(int16_t size) = nullptr;
};
// The picture the load flow draws, at the emulated resolution; a damaged
// file as far as it is sound.
bool tool_replay(const tool_file& f, screen_image& img, std::string& why, const replay_watch& watch = {});
// The machine switched on anew for the file, keys from `script`, with the
// parameter record as a load of the file sets it; false, with why.
bool tool_load_parameters(const tool_file& f, const std::string& script, std::string& why);
// The file in the rev. 1 form: an older one rewritten by the load flow, a
// rev. 1 one as it is.
bool tool_rev1(const tool_file& f, std::string& data, std::string& why);
// A file the tool made in its private directory, read whole.
bool tool_read_work_file(const std::string& name, std::string& data, std::string& why);
// Writes a whole output ("-" is standard output); an existing file is
// replaced only with `replace`, and never anything but a regular file.
// Says on standard error what went wrong; returns the exit code.
int tool_write(const std::string& input, const std::string& out, const std::string& data, bool replace,
               const char* force_hint);

// What a PNG of the file's picture says of it (its own name, its view, its
// state), with the file itself when it is sound.
screen_note tool_note(const tool_file& f);
