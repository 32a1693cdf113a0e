// render: the picture a file draws, as a PNG that carries the file.
#include <cstring>
#include <iostream>
#include <memory>

#include "tools/korvitus-pid/commands.h"
#include "tools/korvitus-pid/pid_tool.h"

namespace {

// Draws a file's picture by replaying it, enlarges it and writes it as a PNG. render refuses a
// damaged file unless --partial was given and the file can be drawn; the partial flag then goes
// along to the writing step, which tells how far the drawing went.
struct render_options {
  std::string out;
  bool aspect = false, partial = false;
  int scale = 1;
};

// Nearest neighbour: every pixel of the picture becomes a block of one
// colour, `scale` pixels wide and as high as the shape asks.
screen_image enlarged(const screen_image& img, int scale, bool aspect) {
  screen_image big;
  big.palette = img.palette;
  big.width = img.width * scale;
  // With aspect the height follows from the new width alone: 320 x 200 at scale 1 becomes 320 x
  // 240.
  big.height = aspect ? big.width * 3 / 4 : img.height * scale;
  big.pixels.resize(static_cast<size_t>(big.width) * big.height);
  for (int y = 0; y < big.height; y++) {
    // Maps a row back by the ratio of the heights, rounding down. From 200 to 240 rows, rows 0 and
    // 1 both show row 0, and row 239 shows row 199, so the index stays inside the picture.
    const uint8_t* from = &img.pixels[static_cast<size_t>(y * img.height / big.height) * img.width];
    uint8_t* to = &big.pixels[static_cast<size_t>(y) * big.width];
    for (int x = 0; x < big.width; x++) to[x] = from[x / scale];
  }
  return big;
}

int render(const std::string& path, const render_options& o) {
  const tool_file f = examine_file(path);
  bool partial;
  if (!f.failure.empty() || !drawable_file(f, o.partial, partial)) return TOOL_REFUSED;
  screen_image img;
  std::string why;
  if (!tool_replay(f, img, why)) {
    std::cerr << "korvitus-pid: " << path << ": " << why << "\n";
    return TOOL_REFUSED;
  }
  img = enlarged(img, o.scale, o.aspect);
  // The extras are made from the enlarged image, so this must follow the enlarging.
  return write_png_drawing(f, o.out, img,
                           picture_extras(img, tool_note(f), f.machine, tool_software, png_creation_time()), partial);
}

}  // namespace

command_run render_command(CLI::App& sub, command_files& files) {
  add_file_arguments(sub, files, "picture data file, or a PNG that KORVITUS made");
  auto o = std::make_shared<render_options>();
  sub.add_option("-o,--output", o->out, "the indexed PNG to write (- for standard output)")->required();
  sub.add_option("--scale", o->scale, "each pixel N times as wide and as high (nearest neighbour)")
      ->check(CLI::Range(1, 8));
  sub.add_flag("--aspect", o->aspect, "the 4:3 shape of the display instead of the emulated resolution");
  sub.add_flag("--partial", o->partial, "draw a damaged or cut file up to the damage");
  return [&files, o] { return render(files.paths[0], *o); };
}
