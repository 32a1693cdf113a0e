// check: the check a load makes, file by file.
#include <iostream>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

// Examines every path in turn and prints a line for each one that could be read. One unsound file
// makes the exit code TOOL_REFUSED, yet the files after it are still checked.
command_run check_command(CLI::App& sub, command_files& files) {
  files.most = static_cast<size_t>(-1);
  add_file_arguments(sub, files, "picture data files, or PNGs that KORVITUS made");
  return [&files] {
    int code = TOOL_OK;
    for (const std::string& path : files.paths) {
      const tool_file f = examine_file(path);
      if (!tool_sound(f)) code = TOOL_REFUSED;
      if (f.failure.empty()) std::cout << path << ": " << tool_damage_line(f) << "\n";
    }
    return code;
  };
}
