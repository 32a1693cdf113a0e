// korvitus-pid: what the subcommands do with one picture data file. Every
// reading, drawing and writing goes through the program's own code on the
// emulated machine the file was made for.
#pragma once
#include <string>

#include "files/pid_check.h"
#include "machine/machine.h"

struct tool_file {
  std::string path;      // as given on the command line
  std::string failure;   // why it could not be read (then nothing else is set)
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

// Reads and checks the file against each display; fills everything above.
tool_file tool_examine(const std::string& path);
bool tool_sound(const tool_file& f);  // loads as it is
std::string tool_damage_line(const tool_file& f);  // "damaged at byte N: ..." and the like

std::string tool_info_text(const tool_file& f);
std::string tool_info_json(const tool_file& f);

// The picture the load flow draws, as an indexed PNG (4:3 with aspect).
bool tool_render(const tool_file& f, const std::string& out, bool aspect, std::string& why);
// The file in the rev. 1 form: an older one rewritten by the load flow, a
// rev. 1 one copied unchanged. The output is replaced only when complete.
bool tool_convert(const tool_file& f, const std::string& out, std::string& why);
