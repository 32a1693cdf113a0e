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
command_run record_command(CLI::App& sub, command_files& files);
command_run xray_command(CLI::App& sub, command_files& files);

// The FILE argument of a subcommand.
void add_file_arguments(CLI::App& sub, command_files& files, const char* what);

struct tool_file;
// Examines one file; says on standard error why it cannot be read.
tool_file examine_file(const std::string& path);
// One sound file for the commands that make something of it; false (and
// the reason said) when it is not sound.
bool sound_file(const tool_file& f);
// A file for the commands that draw it: sound, or, with --partial asked
// for, damaged past its parameters (then `partial` is set). False, and the
// reason said, otherwise.
bool drawable_file(const tool_file& f, bool partial_asked, bool& partial);
// Writes what was drawn of the file to `out`, replacing what is there,
// and says for a damaged one how far it goes; the exit code.
int write_drawing(const tool_file& f, const std::string& out, const std::string& data, bool partial);
struct screen_image;
struct png_extras;
// The same for a picture, as a PNG with what it carries.
int write_png_drawing(const tool_file& f, const std::string& out, const screen_image& img, const png_extras& extras,
                      bool partial);
