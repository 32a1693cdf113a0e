// The examples of README.md run as written. A command block is an example
// when the line before its opening fence reads
//     <!-- example: FILE... -->
// naming the files it must make. Each runs in a fresh directory that holds
// `build` (the build tree of build/korvitus) and `config` (the default
// configurations), as the repository root does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace {

struct example {
  int line = 0;  // of the opening fence in README.md
  std::string commands;
  std::vector<std::string> makes;  // files the block must leave behind
};

std::vector<example> readme_examples(const std::string& readme) {
  std::vector<example> found;
  std::istringstream in(readme);
  std::string line, marker;
  int number = 0;
  example* open = nullptr;
  while (std::getline(in, line)) {
    number++;
    if (open != nullptr) {
      if (line.starts_with("```"))
        open = nullptr;
      else
        open->commands += line + "\n";
      continue;
    }
    if (line.starts_with("```") && !marker.empty()) {
      example e;
      e.line = number;
      std::istringstream files(marker);
      std::string f;
      while (files >> f) e.makes.push_back(f);
      found.push_back(e);
      open = &found.back();
    }
    marker.clear();
    const std::string head = "<!-- example:";
    if (line.starts_with(head) && line.ends_with("-->"))
      marker = line.substr(head.size(), line.size() - head.size() - 3) + " ";
  }
  return found;
}

// The number of different colour values in a screen PNG, 0 if it is none.
int png_colours(const std::string& path) {
  screen_image img;
  if (!load_png(path, img)) return 0;
  std::set<int> seen(img.pixels.begin(), img.pixels.end());
  return static_cast<int>(seen.size());
}

TEST(Readme, MarksItsExamples) {
  const std::vector<example> examples = readme_examples(read_file(source_path("README.md")));
  ASSERT_GE(examples.size(), 3u);
  for (const example& e : examples) {
    EXPECT_FALSE(e.makes.empty()) << "README.md line " << e.line;
    EXPECT_NE(e.commands.find("korvitus"), std::string::npos) << "README.md line " << e.line;
  }
}

TEST(Readme, ExamplesRunAsWritten) {
  const std::string build = std::filesystem::path(KORVITUS_BIN).parent_path().string();
  for (const example& e : readme_examples(read_file(source_path("README.md")))) {
    SCOPED_TRACE("the example at README.md line " + std::to_string(e.line));
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    std::filesystem::create_directory_symlink(build, dir + "/build");
    std::filesystem::create_directory_symlink(source_path("config"), dir + "/config");
    write_file(dir + "/example.sh", e.commands);
    // The user's own settings must not change what the example does.
    const std::string run = "cd '" + dir +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY"
                            " -u KORVITUS_MACHINE -u KORVITUS_FRONTEND -u KORVITUS_SPEED"
                            " -u KORVITUS_ROM -u KORVITUS_SCREEN -u KORVITUS_TRANSCRIPT"
                            " -u KORVITUS_STATS -u KORVITUS_RECORD -u KORVITUS_RECORD_FPS"
                            " -u KORVITUS_RECORD_SCALE -u COMPATIBILITY"
                            " bash -e -o pipefail example.sh </dev/null >out 2>err";
    const int status = std::system(run.c_str());
    EXPECT_EQ(status, 0) << e.commands << read_file(dir + "/err");
    for (const std::string& f : e.makes) {
      const std::string path = dir + "/" + f;
      EXPECT_FALSE(read_file(path).empty()) << f << " was not made";
      // A picture of the set has bands of several colours.
      if (f.ends_with(".png")) {
        EXPECT_GE(png_colours(path), 3) << f;
      }
    }
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
