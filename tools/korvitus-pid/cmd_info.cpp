// info: what a file holds, for people or as JSON.
#include <iostream>
#include <memory>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

// Prints what each file holds, and returns TOOL_REFUSED if one of them is unsound, without
// stopping there.
command_run info_command(CLI::App& sub, command_files& files) {
  files.most = static_cast<size_t>(-1);
  add_file_arguments(sub, files, "picture data files, or PNGs that KORVITUS made");
  auto json = std::make_shared<bool>(false);
  sub.add_flag("--json", *json, "one JSON object per file, one per line");
  return [&files, json] {
    int code = TOOL_OK;
    for (const std::string& path : files.paths) {
      const tool_file f = examine_file(path);
      if (!tool_sound(f)) code = TOOL_REFUSED;
      // JSON gives a line even for a file that failed, so lines match the paths; the text form
      // skips such a file unless png_read is set.
      if (*json)
        std::cout << tool_info_json(f) << "\n";
      else if (f.failure.empty() || f.png_read)
        std::cout << tool_info_text(f);
    }
    return code;
  };
}
