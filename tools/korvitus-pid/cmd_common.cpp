// What the subcommands share.
#include <iostream>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

void add_file_arguments(CLI::App& sub, command_files& files, const char* what) {
  CLI::Option* file = sub.add_option("FILE", files.paths, what);
  if (files.most == 1) file->expected(1);
}

tool_file examine_file(const std::string& path) {
  tool_file f = tool_examine(path);
  if (!f.failure.empty()) std::cerr << "korvitus-pid: " << path << ": " << tool_damage_line(f) << "\n";
  return f;
}

bool sound_file(const tool_file& f) {
  if (!f.failure.empty()) return false;
  if (!tool_sound(f)) {
    std::cerr << "korvitus-pid: " << f.path << ": " << tool_damage_line(f) << "\n";
    return false;
  }
  return true;
}
