// make_cfg pc|z100 DIR: writes the first-time KORVITUS.CFG of a machine into
// DIR through the program's own save path, so that the shipped defaults are
// byte for byte what the program writes (config/<machine>/KORVITUS.CFG).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "files/param_form.h"
#include "frontend/headless.h"
#include "machine/machine.h"

namespace {

struct defaults {
  float screen_info[2], color_info[2], bits_per_pixel, menu_bar_height;
  float x_min, x_max, y_min;
  int16_t colors;
  int16_t level_color[16];
  int16_t contour[15];
};

// The whole set framed with a little room, a dark background, bands that
// cycle through the palette towards the set, and the set itself black.
// The carried values describe the display for whoever reads the file: the
// video mode and page, the palette and background, bits per pixel and the
// height of a text row, which the menu bar takes.
const defaults pc = {
    {4, 0}, {1, 0}, 2, 8, -2.375f, 0.875f, -1.21875f, 9, {0, 1, 2, 3, 1, 2, 3, 1, 0}, {4, 5, 6, 8, 11, 16, 28, 150}};
const defaults z100 = {{0, 0},
                       {0, 0},
                       3,
                       9,
                       -2.5f,
                       1.0f,
                       -1.27f,
                       11,
                       {0, 1, 5, 4, 6, 2, 3, 7, 5, 1, 0},
                       {3, 4, 5, 6, 8, 11, 16, 25, 45, 200}};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "pc") != 0 && std::strcmp(argv[1], "z100") != 0)) {
    std::fprintf(stderr, "usage: make_cfg pc|z100 DIR\n");
    return 2;
  }
  bool is_pc = !std::strcmp(argv[1], "pc");
  const defaults& d = is_pc ? pc : z100;
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  try {
    headless_begin("");
    machine_power_on(is_pc ? MACHINE_PC : MACHINE_Z100, nullptr);
    scr_setup();
    for (int k = 0; k < 2; k++) screen_info[k] = d.screen_info[k];
    for (int k = 0; k < 2; k++) color_info[k] = d.color_info[k];
    bits_per_pixel = d.bits_per_pixel;
    menu_bar_height = d.menu_bar_height;
    x_min = d.x_min;
    x_max = d.x_max;
    y_min = d.y_min;
    image_colors = d.colors;
    for (int k = 0; k < 16; k++) level_color[k] = d.level_color[k];
    for (int k = 0; k < 15; k++) contour[k] = d.contour[k];
    if (param_save_cfg()) return 0;
  } catch (const machine_halt&) {
    // The temporary file could not even be created.
  }
  std::fprintf(stderr, "make_cfg: cannot write %s/KORVITUS.CFG\n", argv[2]);
  return 1;
}
