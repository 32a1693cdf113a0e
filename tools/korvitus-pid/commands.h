// The subcommands of korvitus-pid. Each defines its options and arguments
// on its own CLI11 subcommand and returns the work that runs once the
// command line is parsed; main.cpp lists them in its table.
#pragma once
#include <CLI/CLI.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The files a subcommand is given: its FILE arguments, in order, with the
// names that begin with '-' and are files (main.cpp finds those).
struct command_files {
  std::vector<std::string> paths;
  size_t least = 1, most = 1;  // how many it takes
};

using command_run = std::function<int()>;

struct tool_command {
  const char* name;
  const char* summary;
  command_run (*define)(CLI::App& sub, command_files& files);
};

command_run info_command(CLI::App& sub, command_files& files);
command_run check_command(CLI::App& sub, command_files& files);
command_run render_command(CLI::App& sub, command_files& files);
command_run convert_command(CLI::App& sub, command_files& files);
command_run extract_command(CLI::App& sub, command_files& files);

// The FILE argument of a subcommand.
void add_file_arguments(CLI::App& sub, command_files& files, const char* what);

struct tool_file;
// Examines one file; says on standard error why it cannot be read.
tool_file examine_file(const std::string& path);
// One sound file for the commands that make something of it; false (and
// the reason said) when it is not sound.
bool sound_file(const tool_file& f);
