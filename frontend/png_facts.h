// What every PNG of KORVITUS carries besides its pixels: text chunks that
// say what it shows, the pixel aspect, and the picture data file that
// draws it. Built here without libpng, so that any writer can use it.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/screen_note.h"

struct png_text_entry {
  std::string keyword, text;
};

struct png_extras {
  std::vector<png_text_entry> text;
  // pHYs: pixels per unit along x and y, the unit unknown (0, 0: none).
  uint32_t aspect_x = 0, aspect_y = 0;
  bool has_file = false;
  std::string file;  // the picture data file, byte for byte
};

// The private chunk that holds the picture data file.
extern const char pid_chunk_name[5];  // "kpID"
// The program's version, as the title screen names it.
extern const char korvitus_version[];

// The keywords of KORVITUS's own text chunks.
namespace png_key {
extern const char machine[], x_range[], y_range[], image_colors[], level_colors[], contours[], max_iter[], complete[],
    state[], file[];
}

// Pixels per unit for an image of this size shown at the 4:3 shape of the
// display, smallest terms: 320 x 200 gives 6 : 5.
void png_aspect_4_3(int width, int height, uint32_t& x, uint32_t& y);

// Now, or SOURCE_DATE_EPOCH when it is set (seconds since 1970), so that a
// build or a test can make the same PNG twice.
std::time_t png_creation_time();
// A creation time as PNG text has it ("6 May 2025 12:34:56 +0000").
std::string png_time_text(std::time_t when);

// The text chunks for a picture of the note on a machine of this kind.
std::vector<png_text_entry> picture_text(const screen_note& note, machine_kind kind, const std::string& software,
                                         std::time_t when);

// Everything a PNG of the image carries: the text, the aspect of the image
// at 4:3, and the file when the note has one.
png_extras picture_extras(const screen_image& img, const screen_note& note, machine_kind kind,
                          const std::string& software, std::time_t when);

// The same for the screen as the program's note has it now.
png_extras screen_extras(const screen_image& img);

// The words of a picture state in the text chunks.
const char* picture_state_word(screen_picture p);
