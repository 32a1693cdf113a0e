// The display as shown: an indexed picture at the emulated resolution.
#pragma once
#include <cstdint>
#include <vector>
#include "machine/machine.h"

struct screen_image {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;    // width * height colour indices
  std::vector<uint32_t> palette;  // 0xRRGGBB per index
};

// The screen as it is now (text mode 3: 640 x 200; mode 4: 320 x 200;
// Z-100: 640 x 225), with the text cursor drawn when it is shown.
void screen_capture(screen_image& out, bool with_cursor = false);

// The size of the picture screen_capture gives now.
void screen_shown_size(int& width, int& height);
// True when screen_capture would give these pixels now (as many as
// screen_shown_size says), without the cursor.
bool screen_shows(const uint8_t* pixels);

// What the display shows, as the machine holds it: the mode and a copy of
// the video memory behind the picture. Cheap to take and to compare, so a
// recording can look many times a second; turned into a picture later, on
// any thread.
struct screen_copy {
  machine_kind kind = MACHINE_PC;
  uint8_t mode = 0;
  std::vector<uint8_t> memory;
};
void screen_copy_take(screen_copy& c);

// What changed on the display since a copy of it was last brought up to
// date: the copy anew, or pieces of it (each one's place in the copy's
// memory and size; their bytes one after another in copy.memory).
struct screen_piece {
  uint32_t at, size;
};
struct screen_change {
  bool whole = true;
  screen_copy copy;
  std::vector<screen_piece> pieces;
};
// Brings `shown` up to the display and says in `change` what differs from
// what it held; false, with nothing changed, when nothing does. It reads
// only the video memory written to since its last call, so that it costs
// little while little changes; only one copy can be kept up so (a copy of
// another machine or mode, or an empty one, is taken whole).
bool screen_copy_refresh(screen_copy& shown, screen_change& change);
// Bytes `now` of the display at `at` in `held`, a copy of it, as a piece of
// `change` and into `held` when they differ from what it holds.
void screen_change_note(std::vector<uint8_t>& held, size_t at, const uint8_t* now, uint32_t size,
                        screen_change& change);
// The display taken whole.
void screen_change_take(screen_change& change);
// `change` followed by `later` (of the same copy, which is `shown` after
// both), as one change.
void screen_change_add(screen_change& change, const screen_change& later, const screen_copy& shown);
// A copy brought from the display the change came from to the one it went to.
void screen_change_apply(const screen_change& change, screen_copy& c);
// The picture of a copy, as screen_capture gives it without the cursor,
// its size, and whether it is these pixels (as many as the size says),
// found without making the picture where it is a graphics one.
void screen_copy_picture(const screen_copy& c, screen_image& out);
void screen_copy_size(const screen_copy& c, int& width, int& height);
bool screen_copy_shows(const screen_copy& c, const uint8_t* pixels);
// The resolution of the machine's pictures, that of its graphics mode:
// 320 x 200 on the PCs, 640 x 225 on the Z-100 (the monochrome PC, which
// has none, its text screen).
void screen_picture_size(machine_kind kind, int& width, int& height);
