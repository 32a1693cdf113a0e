// The note about the screen. Whether the picture data file of the image's
// name draws the screen is found by replaying it, with the check a load
// makes, onto a copy of the screen: a file kept because the new one could
// not be written, or a redraw stopped part way, is then not taken for the
// picture.
#include "view/picture_note.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "display/display.h"
#include "engine/pid_load_check.h"
#include "files/param_form.h"
#include "files/pid_check.h"
#include "files/pid_file.h"
#include "machine/dos_files.h"
#include "machine/screen.h"
#include "machine/screen_note.h"
#include "shell/program.h"

namespace {

std::shared_ptr<screen_note> note_of_record(screen_picture picture) {
  auto n = std::make_shared<screen_note>();
  n->picture = picture;
  n->x_min = x_min;
  n->x_max = x_max;
  n->y_min = y_min;
  n->y_max = y_max;
  n->image_colors = image_colors;
  n->max_iter = max_iter;
  for (int k = 0; k < 16; k++) {
    n->level_color[k] = level_color[k];
    n->contour[k] = contour[k];
  }
  char name[16];
  std::snprintf(name, sizeof name, "%s%s", pic_name, pic_ext);
  n->file_name = name;
  return n;
}

bool read_whole(const char* name, std::string& out) {
  const int h = dos_open(name);
  if (h < 0) return false;
  out.clear();
  char buf[8192];
  int got;
  while ((got = dos_read(h, buf, sizeof buf)) > 0 && static_cast<long>(out.size()) + got <= PID_LARGEST_FILE)
    out.append(buf, static_cast<size_t>(got));
  dos_close(h);
  return got == 0;
}

// Never destroyed: its pages are made once and not given back at the end.
std::vector<uint8_t>& replayed = *new std::vector<uint8_t>;
int16_t replay_size;
int replay_w, replay_h;  // the screen's

void replay_pass(int16_t size) { replay_size = size; }

void replay_block(int16_t color, int16_t x, int16_t y) {
  const int w = replay_w, h = replay_h;
  if (x < 0 || y < 0 || x >= w) return;
  const int right = std::min(x + replay_size, w);
  for (int yy = y; yy < y + replay_size && yy < h; yy++)
    std::fill(replayed.begin() + yy * w + x, replayed.begin() + yy * w + right, static_cast<uint8_t>(color));
}

// The screen when its note was made. The machine's picture holds every
// pixel's colour as the driver reads it, so that a copy of the video memory
// stands for the screen where the two have the same size: cheap to take,
// and compared in one pass instead of a driver call for each pixel.
struct shown_screen {
  screen_copy copy;
  bool by_driver = false;       // the machine's picture has another size:
  std::vector<uint8_t> pixels;  // the driver's pixels, read one by one
};

void take_shown(shown_screen& shown) {
  screen_copy_take(shown.copy);
  const int w = scr_width(), h = scr_height();
  int copy_w, copy_h;
  screen_copy_size(shown.copy, copy_w, copy_h);
  shown.by_driver = copy_w != w || copy_h != h;
  if (!shown.by_driver) return;
  shown.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      shown.pixels[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>(scr_get_pixel(static_cast<int16_t>(x), static_cast<int16_t>(y)));
}

// Replays the named file as a load draws it; true when it is sound and
// what it draws is the screen that was shown, pixel for pixel.
bool draws_the_screen(const char* name, const shown_screen& shown, pid_summary& s) {
  const int w = scr_width(), h = scr_height();
  replay_w = w;
  replay_h = h;
  replayed.assign(static_cast<size_t>(w) * h, 0);
  const char* saved_name = in_name;
  const int16_t saved_size = block_size;
  auto* saved_pass = pid_walk_pass;
  auto* saved_block = pid_walk_block;
  in_name = name;
  pid_walk_pass = replay_pass;
  pid_walk_block = replay_block;
  pid_check(pid_load_limits(), s);
  pid_walk_pass = saved_pass;
  pid_walk_block = saved_block;
  in_name = saved_name;
  set_block_size(saved_size);
  if (s.verdict != PID_SOUND) return false;
  if (shown.by_driver) return shown.pixels == replayed;
  return screen_copy_shows(shown.copy, replayed.data());
}

// Whether the file of the note's name draws the screen that was shown; the
// note then says how far the picture got and holds the file.
void check_file(screen_note& n, const shown_screen& shown) {
  std::string before, after;
  pid_summary s;
  // Read before and after the replay: another program may be writing it.
  if (read_whole(n.file_name.c_str(), before) && draws_the_screen(n.file_name.c_str(), shown, s) &&
      read_whole(n.file_name.c_str(), after) && before == after) {
    n.picture = s.complete ? PICTURE_COMPLETE : PICTURE_INTERRUPTED;
    n.file = std::move(before);
  }
}

}  // namespace

void note_picture_computing() { machine_set_screen_note(note_of_record(PICTURE_COMPUTING)); }

// The file is checked when the note is first read (most runs read none):
// against the screen as it is now, before the menu covers part of it, and
// with the file as it is then.
void note_picture_shown() {
  auto shown = std::make_shared<shown_screen>();
  take_shown(*shown);
  machine_set_screen_note_later(note_of_record(PICTURE_UNSAVED), [shown](screen_note& n) { check_file(n, *shown); });
}

void note_picture_gone() { machine_set_screen_note(nullptr); }
