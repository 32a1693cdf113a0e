// Helpers of the view menu's tests: the screens they compare (a picture
// with the zoom box's two frames over it, or the menu bar over its top
// rows), transcript counts and configuration files with a chosen view.
#pragma once
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "machine/screen.h"

struct box_rect {
  int left, top, right, bottom;
};

inline bool operator==(const box_rect& a, const box_rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& os, const box_rect& r) {
  return os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

// "" when `img` is `picture` with, when given, the box drawn over it: an
// outer frame in the highest colour and an inner one in colour 0. With
// `bar`, rows 0 to 19 are left out of the comparison.
inline std::string picture_differences(const screen_image& img, const screen_image& picture, const box_rect* box,
                                       bool bar = false) {
  if (img.width != picture.width || img.height != picture.height || img.pixels.size() != picture.pixels.size())
    return "screen size differs";
  const int top_colour = img.height == 225 ? 7 : 3;
  auto on_frame = [](int x, int y, int l, int t, int r, int b) {
    return ((x == l || x == r) && y >= t && y <= b) || ((y == t || y == b) && x >= l && x <= r);
  };
  int count = 0;
  std::string first;
  for (int y = bar ? 20 : 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      int want = picture.pixels[static_cast<size_t>(y * img.width + x)];
      if (box && on_frame(x, y, box->left, box->top, box->right, box->bottom))
        want = top_colour;
      else if (box && on_frame(x, y, box->left + 1, box->top + 1, box->right - 1, box->bottom - 1))
        want = 0;
      int got = img.pixels[static_cast<size_t>(y * img.width + x)];
      if (got != want && count++ == 0)
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(got) + ", not " +
                std::to_string(want);
    }
  return count ? std::to_string(count) + " pixels differ, first " + first : "";
}

// The menu bar as drawn: rows 0 to 18 in colour 0 but for the text of its
// first two text rows, row 19 in the highest colour.
inline std::string bar_differences(const screen_image& img) {
  const int top_colour = img.height == 225 ? 7 : 3;
  for (int x = 0; x < img.width; ++x) {
    if (img.pixels[static_cast<size_t>(19 * img.width + x)] != top_colour)
      return "row 19 at " + std::to_string(x) + " is not the bar's line";
    if (img.pixels[static_cast<size_t>(18 * img.width + x)] != 0)
      return "row 18 at " + std::to_string(x) + " is not blank";
  }
  return "";
}

// How often `what` occurs in a transcript.
inline size_t occurrences(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

struct view_params {
  float x_min, x_max, y_min;
};

// A configuration file for the PC's or the Z-100's display with the view
// and four bands (thresholds 8, 16, 32).
inline std::string view_cfg_text(const view_params& v, bool z100 = false) {
  char x_min[32], x_max[32], y_min[32];
  std::snprintf(x_min, sizeof x_min, "%f", static_cast<double>(v.x_min));
  std::snprintf(x_max, sizeof x_max, "%f", static_cast<double>(v.x_max));
  std::snprintf(y_min, sizeof y_min, "%f", static_cast<double>(v.y_min));
  std::vector<std::string> lines = {"KORVITUS FILE FORMAT REV. 1 . ",
                                    z100 ? "8" : "4",
                                    z100 ? "640" : "320",
                                    z100 ? "225" : "200",
                                    z100 ? "0.484300" : "0.833300",
                                    "0",
                                    "0",
                                    "0",
                                    "0",
                                    z100 ? "3" : "2",
                                    "20",
                                    x_min,
                                    x_max,
                                    y_min,
                                    "4",
                                    "0",
                                    "8",
                                    "1",
                                    "16",
                                    "2",
                                    "32",
                                    "3"};
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text + std::string("\x1a\x00", 2);
}
