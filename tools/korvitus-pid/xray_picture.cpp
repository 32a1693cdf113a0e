// The x-ray's picture: every evaluated pixel in the shade of its pass, from
// blue for the coarsest blocks to red for single pixels, over a pale copy
// of the picture where pixels were only filled; below it a legend, written
// in the machine's own 8 x 8 font.
#include <algorithm>
#include <string>

#include "machine/font.h"
#include "tools/korvitus-pid/xray.h"

namespace {

// A ramp from deep blue through green and yellow to dark red.
const uint32_t ramp[] = {0x30123B, 0x4145AB, 0x4675ED, 0x39A2FC, 0x1BCFD4, 0x24ECA6, 0x61FC6C, 0xA4FC3B,
                         0xD1E834, 0xF3C63A, 0xFE9B2D, 0xF36315, 0xD93806, 0xB11901, 0x7A0402};
constexpr int ramp_size = static_cast<int>(sizeof ramp / sizeof ramp[0]);

uint32_t mix(uint32_t a, uint32_t b, int of_b, int out_of) {
  uint32_t c = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    c |= static_cast<uint32_t>((x * (out_of - of_b) + y * of_b) / out_of) << shift;
  }
  return c;
}

// The shade of pass k of n (k from 0, the coarsest).
uint32_t shade(int k, int n) {
  const int at = n > 1 ? k * (ramp_size - 1) * 16 / (n - 1) : 0;
  const int i = std::min(at / 16, ramp_size - 2);
  return mix(ramp[i], ramp[i + 1], at - i * 16, 16);
}

struct canvas {
  screen_image& img;
  int scale;
  void dot(int x, int y, uint8_t colour) {  // a pixel of the legend, scale times
    for (int dy = 0; dy < scale; ++dy)
      for (int dx = 0; dx < scale; ++dx)
        img.pixels[static_cast<size_t>(y * scale + dy) * img.width + static_cast<size_t>(x * scale + dx)] = colour;
  }
  void text(int x, int y, const std::string& s, uint8_t ink) {
    for (size_t i = 0; i < s.size(); ++i)
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (font8x8[static_cast<uint8_t>(s[i])][r] & (0x80 >> b)) dot(x + static_cast<int>(i) * 8 + b, y + r, ink);
  }
};

}  // namespace

screen_image xray_picture(const xray_result& x, int scale) {
  const int colours = static_cast<int>(x.picture.palette.size());
  const int passes = static_cast<int>(x.passes.size()) - 1;
  const uint8_t paper = static_cast<uint8_t>(colours + passes), ink = static_cast<uint8_t>(paper + 1);
  screen_image out;
  for (uint32_t c : x.picture.palette) out.palette.push_back(mix(c, 0xEBEBEB, 3, 4));  // pale
  for (int k = 0; k < passes; ++k) out.palette.push_back(shade(k, passes));
  out.palette.push_back(0xFFFFFF);
  out.palette.push_back(0x000000);

  // The legend: a line of title, then the passes' swatches and sizes, and
  // the pale one, in rows as wide as the picture.
  struct entry {
    std::string label;
    int pass;  // -1: filled
  };
  std::vector<entry> entries;
  for (int k = 1; k <= passes; ++k) entries.push_back({std::to_string(x.passes[static_cast<size_t>(k)].size), k});
  entries.push_back({"filled", -1});
  std::vector<std::pair<int, int>> at;  // each entry's place, in legend pixels
  int ex = 4, ey = 14;
  for (const entry& e : entries) {
    const int w = 8 + 2 + static_cast<int>(e.label.size()) * 8 + 8;
    if (ex + w > x.width && ex > 4) {
      ex = 4;
      ey += 10;
    }
    at.push_back({ex, ey});
    ex += w;
  }
  const int legend = ey + 12;
  out.width = x.width * scale;
  out.height = (x.height + legend) * scale;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, paper);

  for (int py = 0; py < x.height * scale; ++py)
    for (int px = 0; px < x.width * scale; ++px) {
      const size_t i = static_cast<size_t>(py / scale) * x.width + static_cast<size_t>(px / scale);
      out.pixels[static_cast<size_t>(py) * out.width + px] =
          x.evaluated[i] ? static_cast<uint8_t>(colours + x.pass_of[i] - 1) : x.picture.pixels[i];
    }
  canvas c{out, scale};
  const int top = x.height;
  c.text(4, top + 3, "evaluated in the pass of block size", ink);
  for (size_t k = 0; k < entries.size(); ++k) {
    const auto [lx, ly] = at[k];
    for (int dy = 0; dy < 8; ++dy)
      for (int dx = 0; dx < 8; ++dx) {
        // The pale swatch shows the picture's colours but its first.
        const uint8_t swatch = entries[k].pass > 0
                                   ? static_cast<uint8_t>(colours + entries[k].pass - 1)
                                   : static_cast<uint8_t>(colours > 1 ? 1 + (dx / 2 + dy / 2) % (colours - 1) : 0);
        c.dot(lx + dx, top + ly + dy, swatch);
      }
    c.text(lx + 10, top + ly, entries[k].label, ink);
  }
  return out;
}
