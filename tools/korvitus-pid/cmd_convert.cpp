// convert and extract: a picture data file written out, never over another
// file unless asked.
#include <iostream>
#include <memory>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

namespace {

// Writes a picture data file out of another file. convert and extract share writing_command and
// differ only in the file_maker they pass: it fills data, or says why not and returns false. The
// returned action examines the input, lets the maker run and hands the bytes to tool_write, so a
// refused input never reaches the output.
struct write_options {
  std::string out;
  bool force = false;
};

// The file to write from a sound file, or false with the reason said.
using file_maker = bool (*)(const tool_file& f, std::string& data);

command_run writing_command(CLI::App& sub, command_files& files, const char* input, const char* output,
                            file_maker make) {
  add_file_arguments(sub, files, input);
  // Shared with the returned action, because the parser fills these options after this function
  // has returned.
  auto o = std::make_shared<write_options>();
  sub.add_option("-o,--output", o->out, output)->required();
  sub.add_flag("--force", o->force, "replace an existing file");
  return [&files, o, make] {
    const tool_file f = examine_file(files.paths[0]);
    std::string data;
    if (!f.failure.empty() || !make(f, data)) return TOOL_REFUSED;
    return tool_write(f.path, o->out, data, o->force, "; --force replaces it");
  };
}

bool rev1_file(const tool_file& f, std::string& data) {
  if (!sound_file(f)) return false;
  std::string why;
  if (tool_rev1(f, data, why)) return true;
  std::cerr << "korvitus-pid: " << f.path << ": " << why << "\n";
  return false;
}

// The bytes come out as tool_examine left them in f.data, where rev1_file builds them anew. The
// PNG test comes first, so a plain picture data file gets its own message.
bool carried_file(const tool_file& f, std::string& data) {
  if (!f.png) {
    std::cerr << "korvitus-pid: " << f.path << ": not a PNG (convert copies a picture data file)\n";
    return false;
  }
  if (!sound_file(f)) return false;
  data = f.data;
  return true;
}

}  // namespace

command_run convert_command(CLI::App& sub, command_files& files) {
  return writing_command(sub, files, "picture data file, or a PNG that KORVITUS made",
                         "the rev. 1 file to write (- for standard output)", rev1_file);
}

command_run extract_command(CLI::App& sub, command_files& files) {
  return writing_command(sub, files, "a PNG that KORVITUS made of a picture",
                         "the picture data file to write (- for standard output)", carried_file);
}
