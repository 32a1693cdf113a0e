// Indexed PNGs of the screen through libpng, with what they carry besides
// the pixels (text chunks, pHYs, the picture data file in kpID), and the
// reading of any PNG back.
#pragma once
#include <string>

#include "frontend/png_facts.h"
#include "machine/screen.h"

// The PNG in memory; false (with libpng's reason) when it cannot be made.
bool png_encode(const screen_image& img, const png_extras& extras, std::string& out, std::string& why);
// Writes the PNG to the path (opened as it is, created or emptied).
bool png_write_indexed(const std::string& path, const screen_image& img, const png_extras& extras = {});

// The largest PNG that is read whole, and the largest width and height.
constexpr long png_largest_file = 64L << 20;
constexpr int png_largest_side = 16384;
constexpr long long png_largest_pixels = 1LL << 26;

struct png_contents {
  bool indexed = false;  // 8-bit palette: the pixels below were kept
  screen_image image;
  png_extras extras;  // the text chunks, pHYs and kpID found
  int width = 0, height = 0;
};
constexpr char png_signature[] = "\x89PNG\r\n\x1a\n";
bool png_has_signature(const std::string& data);

// Reads a PNG from memory to its end, every chunk's check sum included.
// With `keep_pixels` the pixels of an indexed image are kept; with
// `need_file`, a PNG that has no picture data file before its image data
// is left there (its text is read). False, with why, for a PNG that is
// damaged, cut short or too large.
bool png_decode(const std::string& data, png_contents& out, std::string& why, bool keep_pixels, bool need_file);

bool png_read_indexed(const std::string& path, screen_image& img);
