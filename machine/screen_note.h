// What the program says about its screen, for the PNGs the front ends and
// the tools write of it: the view on the screen, how far its picture has
// got, and the picture data file that draws it. No period machine had
// this: it is a host service, in the manner of the machine's counters, set
// by the program and read on the machine's thread.
#pragma once
#include <functional>
#include <memory>
#include <string>

enum screen_picture : int {
  PICTURE_NONE,         // menus, forms, text: no view on the screen
  PICTURE_COMPUTING,    // an image is being computed or redrawn
  PICTURE_COMPLETE,     // a complete image, drawn by `file`
  PICTURE_INTERRUPTED,  // a stopped image, drawn by `file`, which resumes it
  PICTURE_UNSAVED,      // an image that no picture data file draws as it is
  PICTURE_PARTIAL,      // a damaged file drawn up to the damage (the tools)
};

struct screen_note {
  screen_picture picture = PICTURE_NONE;
  // The parameter record of the view (when picture is not PICTURE_NONE).
  float x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  int image_colors = 0, max_iter = 0;
  int level_color[16] = {}, contour[16] = {};
  std::string file_name;  // the picture data file of the image (DOS name)
  std::string file;       // its bytes, when it draws the screen as it is
};

// The latest note (never null: PICTURE_NONE until the program says more).
// Power-on resets it.
std::shared_ptr<const screen_note> machine_screen_note();
void machine_set_screen_note(std::shared_ptr<const screen_note> note);
// A note with work left that only a reader needs (a check that costs more
// than the rest of the screen's making, while most runs read no note): the
// first read of it does `finish` on it, on the machine's thread, before it
// is handed out. A later note drops it undone.
void machine_set_screen_note_later(std::shared_ptr<screen_note> note, std::function<void(screen_note&)> finish);
