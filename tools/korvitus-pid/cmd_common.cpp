// What the subcommands share.
#include <iostream>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

// Gives the subcommands their common steps: take the paths, examine a file, decide whether it may
// be used, write the result. examine_file itself reports a file it could not examine, so
// sound_file refuses that one without a second message, and callers of drawable_file test failure
// first.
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

// Sets partial on every call, even a refused one. A damaged file passes only if partial drawing
// was asked for and tool_drawable agrees.
bool drawable_file(const tool_file& f, bool partial_asked, bool& partial) {
  partial = !tool_sound(f);
  if (partial && !(partial_asked && tool_drawable(f))) {
    std::cerr << "korvitus-pid: " << f.path << ": " << tool_damage_line(f) << "\n";
    return false;
  }
  return true;
}

int write_drawing(const tool_file& f, const std::string& out, const std::string& data, bool partial) {
  // The true stands where convert passes its --force flag, so there is no hint to give.
  const int code = tool_write(f.path, out, data, true, nullptr);
  if (code == TOOL_OK && partial)
    std::cerr << "korvitus-pid: " << f.path << ": " << tool_damage_line(f) << "; drawn up to there\n";
  return code;
}

int write_png_drawing(const tool_file& f, const std::string& out, const screen_image& img, const png_extras& extras,
                      bool partial) {
  std::string png, why;
  if (!png_encode(img, extras, png, why)) {
    std::cerr << "korvitus-pid: " << f.path << ": " << why << "\n";
    return TOOL_REFUSED;
  }
  return write_drawing(f, out, png, partial);
}
