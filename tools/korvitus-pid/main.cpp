// korvitus-pid: looks into, checks, renders, converts and extracts KORVITUS
// picture data files from the command line, through the program's own file
// code. Exit codes: 0 success, 1 a file damaged or refused (or an output
// that could not be written), 2 usage errors.
#include <sys/stat.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

namespace {

// One line here for each subcommand.
const tool_command commands[] = {
    {"info", "Form, machine, parameters, peak, passes and interruption state (and a PNG's text)", info_command},
    {"check", "Check files as a load does: \"ok\" or what is damaged and where", check_command},
    {"render", "Replay the records onto the emulated screen and write a PNG that carries the file", render_command},
    {"convert", "Write a file in the rev. 1 form (an older one rewritten, rev. 1 copied)", convert_command},
    {"extract", "Write out the picture data file that a PNG carries, byte for byte", extract_command},
    {"record", "Replay the records as the load draws them into an animated GIF of the drawing", record_command},
    {"xray", "Compute the picture again and show how each pixel got its colour, with the work per pass", xray_command},
};

const tool_command* find_command(const std::string& name) {
  for (const tool_command& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

std::string command_names() {
  std::string names;
  for (const tool_command& c : commands) names += std::string(names.empty() ? "" : ", ") + c.name;
  return names;
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::lstat(tool_host_path(path).c_str(), &st) == 0;
}

// The option of `sub` that `arg` names ("-o", "--output", "--output=X",
// "-oX"), or null.
const CLI::Option* option_of(const CLI::App& sub, const std::string& arg, bool& value_attached) {
  value_attached = false;
  for (const CLI::Option* opt : sub.get_options()) {
    if (arg.rfind("--", 0) == 0) {
      const std::string name =
          arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
      for (const std::string& l : opt->get_lnames())
        if (l == name) {
          value_attached = arg.find('=') != std::string::npos;
          return opt;
        }
    } else if (arg.size() >= 2) {
      for (const std::string& s : opt->get_snames())
        if (s == arg.substr(1, 1)) {
          value_attached = arg.size() > 2;
          return opt;
        }
    }
  }
  return nullptr;
}

// The command line with the subcommand's FILE arguments after a "--", in
// their order: a name that begins with '-' is a file when no option of the
// subcommand has that name and a file of that name exists (the program
// itself makes names such as -NV.PID).
// An argument that is neither is named in `unknown`.
std::vector<std::string> files_last(const CLI::App& sub, const std::vector<std::string>& args, size_t at,
                                    std::string& unknown) {
  std::vector<std::string> options(args.begin(), args.begin() + static_cast<long>(at) + 1), files;
  for (size_t k = at + 1; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--") {
      files.insert(files.end(), args.begin() + static_cast<long>(k) + 1, args.end());
      break;
    }
    bool attached;
    const CLI::Option* opt = a.size() > 1 && a[0] == '-' ? option_of(sub, a, attached) : nullptr;
    if (opt) {
      options.push_back(a);
      if (!attached && opt->get_expected_min() > 0 && k + 1 < args.size()) options.push_back(args[++k]);
    } else if (a.size() > 1 && a[0] == '-' && !is_file(a)) {
      if (unknown.empty()) unknown = a;
    } else {
      files.push_back(a);
    }
  }
  options.push_back("--");
  options.insert(options.end(), files.begin(), files.end());
  return options;
}

int run(int argc, char** argv) {
  CLI::App app{
      "Looks into, checks, renders, converts and extracts KORVITUS picture data files (.PID),\n"
      "also those that KORVITUS's PNGs carry."};
  app.name("korvitus-pid");
  app.set_version_flag("--version", tool_version);
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 success, 1 a file is damaged or refused, or an output cannot be written, "
      "2 usage error.");
  std::vector<command_files> files(std::size(commands));
  std::vector<command_run> runs;
  std::vector<CLI::App*> subs;
  for (size_t k = 0; k < std::size(commands); ++k) {
    subs.push_back(app.add_subcommand(commands[k].name, commands[k].summary));
    runs.push_back(commands[k].define(*subs.back(), files[k]));
  }

  std::vector<std::string> args(argv, argv + argc);
  size_t at = 1;
  while (at < args.size() && args[at].size() > 1 && args[at][0] == '-') ++at;  // --help, --version
  if (at < args.size()) {
    if (!find_command(args[at])) {
      std::cerr << "korvitus-pid: unknown subcommand '" << args[at] << "' (" << command_names()
                << "); --help tells more\n";
      return TOOL_USAGE;
    }
    std::string unknown;
    for (size_t k = 0; k < subs.size(); ++k)
      if (args[at] == commands[k].name) args = files_last(*subs[k], args, at, unknown);
    if (!unknown.empty()) {
      std::cerr << "korvitus-pid " << args[at] << ": unknown option '" << unknown
                << "' (a file whose name begins with '-' can follow '--')\nRun with --help for more information.\n";
      return TOOL_USAGE;
    }
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? TOOL_OK : TOOL_USAGE;
  }
  for (size_t k = 0; k < subs.size(); ++k) {
    if (!*subs[k]) continue;
    const command_files& f = files[k];
    if (f.paths.size() < f.least || f.paths.size() > f.most) {
      std::cerr << "korvitus-pid " << commands[k].name << ": "
                << (f.paths.empty() ? "FILE is required"
                    : f.most == 1   ? "one FILE only"
                                    : "too many files")
                << "\nRun with --help for more information.\n";
      return TOOL_USAGE;
    }
    std::string why;
    if (!tool_begin(why)) {
      std::cerr << "korvitus-pid: cannot make a working directory: " << why << "\n";
      return TOOL_REFUSED;
    }
    const int code = runs[k]();
    tool_end();
    return code;
  }
  return TOOL_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe or a file size limit is a write error, said as one.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    tool_end();
    std::cerr << "korvitus-pid: " << e.what() << "\n";
  } catch (...) {
    tool_end();
    std::cerr << "korvitus-pid: stopped by an unexpected error\n";
  }
  return TOOL_REFUSED;
}
