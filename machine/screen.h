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
// screen_shown_size says), without the cursor; read in place from video
// memory where the picture is a graphics one.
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
// True when the display shows what `c` holds.
bool screen_copy_same(const screen_copy& c);
void screen_copy_take(screen_copy& c);
// The picture of a copy, as screen_capture gives it without the cursor.
void screen_copy_picture(const screen_copy& c, screen_image& out);
// The resolution of the machine's pictures, that of its graphics mode:
// 320 x 200 on the PCs, 640 x 225 on the Z-100 (the monochrome PC, which
// has none, its text screen).
void screen_picture_size(machine_kind kind, int& width, int& height);
