// korvitus-pid: looks into, checks, renders and converts KORVITUS picture
// data files from the command line, through the program's own file code.
// Exit codes: 0 success, 1 a file damaged or refused, 2 usage errors.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/korvitus-pid/pid_tool.h"

namespace {

const char version[] = "korvitus-pid 1.0";

// Examines one file; reports a file that cannot be read on stderr.
tool_file examine(const std::string& path) {
  tool_file f = tool_examine(path);
  if (!f.failure.empty()) std::cerr << "korvitus-pid: " << path << ": " << tool_damage_line(f) << "\n";
  return f;
}

int run_info(const std::vector<std::string>& files, bool json) {
  int code = 0;
  for (const std::string& path : files) {
    const tool_file f = examine(path);
    if (!tool_sound(f)) code = 1;
    if (json)
      std::cout << tool_info_json(f) << "\n";
    else if (f.failure.empty())
      std::cout << tool_info_text(f);
  }
  return code;
}

int run_check(const std::vector<std::string>& files) {
  int code = 0;
  for (const std::string& path : files) {
    const tool_file f = examine(path);
    if (!tool_sound(f)) code = 1;
    if (f.failure.empty()) std::cout << path << ": " << tool_damage_line(f) << "\n";
  }
  return code;
}

// render and convert: one sound file in, one file out.
template <typename Work>
int run_one(const std::string& path, Work work) {
  const tool_file f = examine(path);
  if (!f.failure.empty()) return 1;
  if (!tool_sound(f)) {
    std::cerr << "korvitus-pid: " << path << ": " << tool_damage_line(f) << "\n";
    return 1;
  }
  std::string why;
  if (!work(f, why)) {
    std::cerr << "korvitus-pid: " << path << ": " << why << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Looks into, checks, renders and converts KORVITUS picture data files (.PID)."};
  app.set_version_flag("--version", version);
  app.require_subcommand(1);
  app.footer("Exit status: 0 success, 1 a file is damaged or refused, 2 usage error.");

  std::vector<std::string> files;
  std::string file, out;
  bool json = false, aspect = false;

  CLI::App* info = app.add_subcommand("info", "Form, machine, parameters, peak, passes and interruption state");
  info->add_option("FILE", files, "picture data files")->required();
  info->add_flag("--json", json, "one JSON object per file, one per line");

  CLI::App* check = app.add_subcommand("check", "Check files as a load does: \"ok\" or what is damaged and where");
  check->add_option("FILE", files, "picture data files")->required();

  CLI::App* render = app.add_subcommand("render", "Replay the records onto the emulated screen and write a PNG");
  render->add_option("FILE", file, "picture data file")->required();
  render->add_option("-o,--output", out, "the indexed PNG to write")->required();
  render->add_flag("--aspect", aspect, "the 4:3 shape of the display instead of the emulated resolution");

  CLI::App* convert = app.add_subcommand("convert", "Rewrite an older-form file in the rev. 1 form (rev. 1 is copied)");
  convert->add_option("FILE", file, "picture data file")->required();
  convert->add_option("-o,--output", out, "the rev. 1 file to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  std::string why;
  if (!tool_begin(why)) {
    std::cerr << "korvitus-pid: cannot make a working directory: " << why << "\n";
    return 2;
  }
  int code = 0;
  if (*info) code = run_info(files, json);
  if (*check) code = run_check(files);
  if (*render)
    code = run_one(file, [&](const tool_file& f, std::string& w) { return tool_render(f, out, aspect, w); });
  if (*convert)
    code = run_one(file, [&](const tool_file& f, std::string& w) { return tool_convert(f, out, w); });
  tool_end();
  return code;
}
