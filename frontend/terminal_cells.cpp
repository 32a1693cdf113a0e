// Block symbols for the terminal. A frame draws again only the terminal
// rows that show a changed part of the display; of those, a cell of one
// colour is a blank in that colour, and only the cells that hold an edge go
// to libchafa, packed side by side into a small canvas of their own (each
// cell's symbol depends on its own pixels alone, with neither dithering nor
// preprocessing).
#include "frontend/terminal_cells.h"
#include <chafa.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include "machine/font.h"

namespace {

// ---- console text in the picture

std::unordered_map<uint64_t, uint8_t> glyph_of;  // an 8 x 8 bit pattern and its character

void learn_glyphs() {
  if (!glyph_of.empty()) return;
  for (int c = 126; c >= 33; --c) {  // the lowest code wins where two glyphs look alike
    uint64_t p = 0;
    for (int r = 0; r < 8; ++r) p = (p << 8) | font8x8[c][r];
    if (p) glyph_of[p] = static_cast<uint8_t>(c);
  }
}

enum cell_kind { NOT_TEXT, BLANK, GLYPH };

struct text_cell {
  cell_kind kind = NOT_TEXT;
  uint8_t ch = ' ', fg = 0, bg = 0;
};

// A character cell of the display: one colour all over, or a glyph of the
// font in one colour on another (the console's text colours only, in the
// graphics modes, so that pictures are not read as text).
text_cell read_cell(const screen_image& img, int col, int row, int cw, int ch, bool text_mode) {
  text_cell t;
  int x0 = col * cw, y0 = row * ch;
  uint8_t a = img.pixels[static_cast<size_t>(y0) * img.width + x0], b = a;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      uint8_t p = img.pixels[static_cast<size_t>(y0 + y) * img.width + x0 + x];
      if (p == a) continue;
      if (b == a)
        b = p;
      else if (p != b)
        return t;
    }
  uint8_t text_fg = static_cast<uint8_t>(img.palette.size() - 1);
  if (a == b) {
    if (!text_mode && a != 0) return t;
    t.kind = BLANK;
    t.bg = a;
    return t;
  }
  for (uint8_t fg : {a, b}) {
    uint8_t bg = fg == a ? b : a;
    if (!text_mode && (fg != text_fg || bg != 0)) continue;
    uint64_t p = 0;
    for (int y = 0; y < 8; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < 8; ++x)
        if (img.pixels[static_cast<size_t>(y0 + y) * img.width + x0 + x] == fg) bits |= static_cast<uint8_t>(0x80 >> x);
      p = (p << 8) | bits;
    }
    bool low_rows_blank = true;  // the Z-100's ninth row
    for (int y = 8; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (img.pixels[static_cast<size_t>(y0 + y) * img.width + x0 + x] != bg) low_rows_blank = false;
    auto it = glyph_of.find(p);
    if (it != glyph_of.end() && low_rows_blank) {
      t.kind = GLYPH;
      t.ch = it->second;
      t.fg = fg;
      t.bg = bg;
      return t;
    }
  }
  return t;
}

// A run of console text: glyphs of one text row with single blanks of
// their background between them.
struct text_run {
  int start, end;
  uint8_t bg;
  std::vector<text_cell> cells;
};

std::vector<text_run> find_runs(const screen_image& img, int row, const term_layout& lay, bool text_mode) {
  std::vector<text_run> runs;
  int cols = lay.text_cols;
  std::vector<text_cell> t(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) t[static_cast<size_t>(c)] = read_cell(img, c, row, lay.cell_w, lay.cell_h, text_mode);
  for (int c = 0; c < cols;) {
    if (t[static_cast<size_t>(c)].kind != GLYPH) {
      ++c;
      continue;
    }
    int start = c, end = c, glyphs = 0;
    for (int d = c; d < cols; ++d) {
      if (t[static_cast<size_t>(d)].kind == GLYPH) {
        end = d;
        ++glyphs;
      } else if (!(t[static_cast<size_t>(d)].kind == BLANK && d + 1 < cols &&
                   t[static_cast<size_t>(d + 1)].kind == GLYPH &&
                   t[static_cast<size_t>(d)].bg == t[static_cast<size_t>(d - 1)].bg)) {
        break;
      }
    }
    c = end + 1;
    // A lone mark (a dot, a dash) in a picture is more likely a pattern
    // of pixels than text; a lone letter or digit is text.
    uint8_t lone = t[static_cast<size_t>(start)].ch;
    bool alnum = (lone >= '0' && lone <= '9') || (lone >= 'A' && lone <= 'Z') || (lone >= 'a' && lone <= 'z');
    if (glyphs == 1 && !text_mode && !alnum) continue;
    runs.push_back({start, end, t[static_cast<size_t>(start)].bg, {t.begin() + start, t.begin() + end + 1}});
  }
  return runs;
}

// ---- what the last frame drew from

screen_image before;
term_layout before_lay;
bool before_text_mode;
std::vector<std::vector<text_run>> runs_of_row;  // per emulated text row
std::vector<uint8_t> in_run;                     // per emulated cell: part of a run of text

bool same_layout(const term_layout& a, const term_layout& b) {
  return a.left == b.left && a.top == b.top && a.cols == b.cols && a.rows == b.rows && a.text_cols == b.text_cols &&
         a.text_rows == b.text_rows && a.cell_h == b.cell_h;
}

// The display pixels a terminal cell shows (the nearest-pixel scaling of
// 8 x 8 sample points a cell): columns x0..x1, rows y0..y1.
struct pixel_span {
  int x0, x1, y0, y1;
};
pixel_span cell_pixels(const term_layout& lay, const screen_image& img, int col, int row) {
  return {col * img.width / lay.cols, (col * 8 + 7) * img.width / (lay.cols * 8), row * img.height / lay.rows,
          (row * 8 + 7) * img.height / (lay.rows * 8)};
}

// ---- libchafa, for the cells that hold an edge

constexpr int strip_cols = 64;
// The canvases, by height: 1, 2, 4, ... rows; kept for the whole run.
struct strip_canvases {
  std::vector<ChafaCanvas*> by_size;
  ~strip_canvases() {
    for (ChafaCanvas* c : by_size)
      if (c) chafa_canvas_unref(c);
  }
} strips;
std::vector<uint8_t> strip_rgba;

ChafaCanvas* strip_canvas(int rows, size_t& index) {
  index = 0;
  while ((1 << index) < rows) ++index;
  if (strips.by_size.size() <= index) strips.by_size.resize(index + 1, nullptr);
  if (!strips.by_size[index]) strips.by_size[index] = symbol_canvas_new(strip_cols, 1 << index);
  return strips.by_size[index];
}

// The cells at `which` get the symbols of their 8 x 8 RGBA samples, which
// stand one after the other in `samples`.
void symbols_for(const std::vector<size_t>& which, const std::vector<uint32_t>& samples,
                 std::vector<term_cell>& cells) {
  if (which.empty()) return;
  size_t index;
  int rows = static_cast<int>((which.size() + strip_cols - 1) / strip_cols);
  ChafaCanvas* canvas = strip_canvas(rows, index);
  rows = 1 << index;
  int w = strip_cols * 8, h = rows * 8;
  strip_rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t n = 0; n < which.size(); ++n) {
    int x0 = static_cast<int>(n % strip_cols) * 8, y0 = static_cast<int>(n / strip_cols) * 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t c = samples[n * 64 + static_cast<size_t>(y) * 8 + x];
        uint8_t* p = &strip_rgba[(static_cast<size_t>(y0 + y) * w + x0 + x) * 4];
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
        p[3] = 255;
      }
  }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, strip_rgba.data(), w, h, w * 4);
  for (size_t n = 0; n < which.size(); ++n) {
    int x = static_cast<int>(n % strip_cols), y = static_cast<int>(n / strip_cols);
    term_cell& out = cells[which[n]];
    out.ch = chafa_canvas_get_char_at(canvas, x, y);
    chafa_canvas_get_colors_at(canvas, x, y, &out.fg, &out.bg);
    if (out.fg < 0) out.fg = out.bg;
    if (out.bg < 0) out.bg = out.fg < 0 ? 0 : out.fg;
  }
}

// Terminal row `r` drawn from the picture alone: each cell from its 8 x 8
// sample points, a cell of one colour as a blank of that colour.
void paint_row(const screen_image& img, const term_layout& lay, int r, const uint32_t* pal,
               std::vector<term_cell>& cells, std::vector<size_t>& edges, std::vector<uint32_t>& samples) {
  static std::vector<int> sx;
  int w = lay.cols * 8;
  sx.resize(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) sx[static_cast<size_t>(x)] = x * img.width / w;
  const uint8_t* rows[8];
  for (int y = 0; y < 8; ++y)
    rows[y] = img.pixels.data() + static_cast<size_t>((r * 8 + y) * img.height / (lay.rows * 8)) * img.width;
  for (int c = 0; c < lay.cols; ++c) {
    uint8_t first = rows[0][sx[static_cast<size_t>(c) * 8]];
    bool one = true;
    for (int y = 0; y < 8 && one; ++y)
      for (int x = 0; x < 8; ++x)
        if (rows[y][sx[static_cast<size_t>(c) * 8 + x]] != first) {
          one = false;
          break;
        }
    size_t at = static_cast<size_t>(r) * lay.cols + c;
    if (one) {
      cells[at] = term_cell{' ', static_cast<int32_t>(pal[first]), static_cast<int32_t>(pal[first])};
      continue;
    }
    edges.push_back(at);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) samples.push_back(pal[rows[y][sx[static_cast<size_t>(c) * 8 + x]]]);
  }
}

// Over the picture of terminal row `r`: a cell that shows only text and its
// background becomes a blank of that background, and the runs of text
// written on this row go one character to a cell from where they begin.
void text_over_row(const screen_image& img, const term_layout& lay, int r, std::vector<term_cell>& cells) {
  for (int c = 0; c < lay.cols; ++c) {
    pixel_span p = cell_pixels(lay, img, c, r);
    bool touches = false, only_text = true;
    int bg = -1;
    for (int y = p.y0; y <= p.y1 && only_text; ++y)
      for (int x = p.x0; x <= p.x1; ++x) {
        size_t i = static_cast<size_t>(y) * img.width + x;
        if (in_run[static_cast<size_t>(y / lay.cell_h) * lay.text_cols + x / lay.cell_w]) {
          touches = true;
        } else if (bg < 0) {
          bg = img.pixels[i];
        } else if (img.pixels[i] != bg) {
          only_text = false;
          break;
        }
      }
    if (!touches || !only_text) continue;
    term_cell& out = cells[static_cast<size_t>(r) * lay.cols + c];
    out.ch = ' ';
    out.fg = out.bg = static_cast<int>(img.palette[bg < 0 ? 0 : bg]);
  }
  for (int row = 0; row < lay.text_rows; ++row) {
    if (text_row(lay, row) != r) continue;
    for (const text_run& run : runs_of_row[static_cast<size_t>(row)]) {
      int first = text_col(lay, run.start);
      // In a narrow terminal the text runs on past its place, to the edge.
      for (size_t i = 0; i < run.cells.size() && first + static_cast<int>(i) < lay.cols; ++i) {
        const text_cell& tc = run.cells[i];
        term_cell& out = cells[static_cast<size_t>(r) * lay.cols + first + i];
        out.ch = tc.kind == GLYPH ? tc.ch : ' ';
        out.fg = static_cast<int>(img.palette[tc.fg]);
        out.bg = static_cast<int>(img.palette[tc.kind == GLYPH ? tc.bg : run.bg]);
      }
    }
  }
}

// ---- frames drawn over the picture

// A frame of one pixel in the display's highest colour with a frame of
// colour 0 just inside it (the zoom box), at least 6 x 4 pixels. A box of
// a few pixels falls within a cell or two, which no block symbol can show,
// so the frames found are drawn again in line characters.
struct frame_rect {
  int x0, y0, x1, y1;
};

std::vector<frame_rect> find_frames(const screen_image& img) {
  std::vector<frame_rect> found;
  const uint8_t hi = static_cast<uint8_t>(img.palette.size() - 1);
  auto at = [&](int x, int y) { return img.pixels[static_cast<size_t>(y) * img.width + x]; };
  for (int y0 = 0; y0 + 3 < img.height; ++y0)
    for (int x0 = 0; x0 + 5 < img.width; ++x0) {
      if (at(x0, y0) != hi || at(x0 + 1, y0) != hi || at(x0, y0 + 1) != hi || at(x0 + 1, y0 + 1) != 0) continue;
      int x1 = x0 + 1, y1 = y0 + 1;
      while (x1 < img.width && at(x1, y0) == hi && at(x1, y0 + 1) == 0) ++x1;
      while (y1 < img.height && at(x0, y1) == hi && at(x0 + 1, y1) == 0) ++y1;
      if (x1 >= img.width || y1 >= img.height || x1 - x0 < 5 || y1 - y0 < 3) continue;
      bool whole = true;
      for (int x = x0; x <= x1 && whole; ++x) whole = at(x, y1) == hi && (x == x0 || x == x1 || at(x, y1 - 1) == 0);
      for (int y = y0; y <= y1 && whole; ++y) whole = at(x1, y) == hi && (y == y0 || y == y1 || at(x1 - 1, y) == 0);
      if (whole) found.push_back({x0, y0, x1, y1});
    }
  return found;
}

// A line of one pixel in the highest colour across the whole display (the
// menu bar's underline) is as thin; it is drawn again as a rule.
std::vector<int> find_rules(const screen_image& img) {
  std::vector<int> rows;
  const uint8_t hi = static_cast<uint8_t>(img.palette.size() - 1);
  auto all_hi = [&](int y) {
    const uint8_t* p = &img.pixels[static_cast<size_t>(y) * img.width];
    return std::all_of(p, p + img.width, [hi](uint8_t c) { return c == hi; });
  };
  for (int y = 0; y < img.height; ++y)
    if (all_hi(y) && (y == 0 || !all_hi(y - 1)) && (y + 1 == img.height || !all_hi(y + 1))) rows.push_back(y);
  return rows;
}

// The line character of a frame's cell: which of its edges pass through
// the cell, and whether the frame is one cell high or wide.
uint32_t frame_char(bool top, bool bottom, bool left, bool right) {
  if (top && bottom) return left && right ? 0x25A1 : left ? '[' : right ? ']' : 0x2550;  // □ [ ] ═
  if (left && right) return top ? 0x2565 : bottom ? 0x2568 : 0x2551;                     // ╥ ╨ ║
  if (top) return left ? 0x250C : right ? 0x2510 : 0x2500;                               // ┌ ┐ ─
  if (bottom) return left ? 0x2514 : right ? 0x2518 : 0x2500;                            // └ ┘ ─
  return 0x2502;                                                                         // │
}

// The colour a cell's pixels show most, leaving out those of a line.
template <class line_pixel>
size_t most_besides(const screen_image& img, const pixel_span& p, line_pixel on_line) {
  int count[256] = {};
  for (int y = p.y0; y <= p.y1; ++y)
    for (int x = p.x0; x <= p.x1; ++x)
      if (!on_line(x, y)) ++count[img.pixels[static_cast<size_t>(y) * img.width + x]];
  size_t most = 0;
  for (size_t i = 1; i < 256; ++i)
    if (count[i] > count[most]) most = i;
  return most;
}

void frames_over_row(const screen_image& img, const term_layout& lay, const std::vector<frame_rect>& frames,
                     const std::vector<int>& rules, int r, std::vector<term_cell>& cells) {
  const int32_t hi = static_cast<int32_t>(img.palette.back());
  auto col_of = [&](int x) { return x * lay.cols / img.width; };
  auto row_of = [&](int y) { return y * lay.rows / img.height; };
  for (int y : rules) {
    if (row_of(y) != r) continue;
    for (int c = 0; c < lay.cols; ++c) {
      term_cell& out = cells[static_cast<size_t>(r) * lay.cols + c];
      pixel_span p = cell_pixels(lay, img, c, r);
      out.bg = static_cast<int32_t>(img.palette[most_besides(img, p, [y](int, int py) { return py == y; })]);
      out.ch = 0x2500;  // ─
      out.fg = hi;
    }
  }
  for (const frame_rect& f : frames) {
    int c0 = col_of(f.x0), c1 = col_of(f.x1), r0 = row_of(f.y0), r1 = row_of(f.y1);
    if (r < r0 || r > r1) continue;
    for (int c = c0; c <= c1; ++c) {
      bool top = r == r0, bottom = r == r1, left = c == c0, right = c == c1;
      if (!top && !bottom && !left && !right) continue;
      // On the colour the cell shows most besides the two frames.
      size_t most = most_besides(img, cell_pixels(lay, img, c, r), [&f](int x, int y) {
        bool outer =
            (x == f.x0 || x == f.x1 || y == f.y0 || y == f.y1) && x >= f.x0 && x <= f.x1 && y >= f.y0 && y <= f.y1;
        bool inner = (x == f.x0 + 1 || x == f.x1 - 1 || y == f.y0 + 1 || y == f.y1 - 1) && x > f.x0 && x < f.x1 &&
                     y > f.y0 && y < f.y1;
        return outer || inner;
      });
      term_cell& out = cells[static_cast<size_t>(r) * lay.cols + c];
      out.ch = frame_char(top, bottom, left, right);
      out.fg = hi;
      out.bg = static_cast<int32_t>(img.palette[most]);
    }
  }
}

}  // namespace

term_layout layout_picture(int img_w, int img_h, int term_cols, int term_rows, double tall) {
  term_layout lay;
  lay.cell_h = img_h % 25 == 0 ? img_h / 25 : 8;
  lay.text_cols = std::max(1, img_w / lay.cell_w);
  lay.text_rows = std::max(1, img_h / lay.cell_h);
  term_cols = std::max(1, term_cols);
  term_rows = std::max(1, term_rows);
  // Each direction takes a whole number of terminal cells per emulated
  // cell where the terminal has room for one, else the whole terminal.
  int max_x = term_cols / lay.text_cols, max_y = term_rows / lay.text_rows;
  double best_error = std::numeric_limits<double>::infinity();
  struct choice {
    int sx, sy, w, h;
    double error;
  };
  std::vector<choice> choices;
  for (int sy = max_y ? 1 : 0; sy <= max_y; ++sy)
    for (int sx = max_x ? 1 : 0; sx <= max_x; ++sx) {
      int w = sx ? sx * lay.text_cols : term_cols, h = sy ? sy * lay.text_rows : term_rows;
      double error = std::fabs(std::log(static_cast<double>(w) / (h * tall) / (4.0 / 3.0)));
      choices.push_back({sx, sy, w, h, error});
      best_error = std::min(best_error, error);
    }
  // Of the shapes near the best, the largest.
  const choice* pick = nullptr;
  for (const choice& c : choices)
    if (c.error <= best_error + 0.05 && (!pick || c.w * c.h > pick->w * pick->h)) pick = &c;
  lay.span_x = pick->sx;
  lay.span_y = pick->sy;
  lay.cols = pick->w;
  lay.rows = pick->h;
  lay.left = (term_cols - lay.cols) / 2;
  lay.top = (term_rows - lay.rows) / 2;
  return lay;
}

ChafaCanvas* symbol_canvas_new(int cols, int rows) {
  ChafaCanvasConfig* cfg = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(cfg, cols, rows);
  chafa_canvas_config_set_canvas_mode(cfg, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(cfg, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_dither_mode(cfg, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(cfg, FALSE);
  ChafaSymbolMap* map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(cfg, map);
  chafa_symbol_map_unref(map);
  ChafaCanvas* canvas = chafa_canvas_new(cfg);
  chafa_canvas_config_unref(cfg);
  return canvas;
}

int text_col(const term_layout& lay, int col) { return col * lay.cols / lay.text_cols; }

// The terminal row that shows the middle of the text row's glyphs.
int text_row(const term_layout& lay, int row) {
  int mid = row * lay.cell_h + lay.cell_h / 2;
  return mid * lay.rows / (lay.text_rows * lay.cell_h);
}

int cells_paint(const screen_image& img, bool text_mode, const term_layout& lay, std::vector<term_cell>& cells,
                bool all) {
  learn_glyphs();
  size_t n_cells = static_cast<size_t>(lay.cols) * lay.rows,
         n_text = static_cast<size_t>(lay.text_cols) * lay.text_rows;
  all = all || cells.size() != n_cells || before.width != img.width || before.height != img.height ||
        before.palette != img.palette || before_text_mode != text_mode || !same_layout(lay, before_lay);
  if (all) {
    cells.assign(n_cells, term_cell{});
    runs_of_row.assign(static_cast<size_t>(lay.text_rows), {});
    in_run.assign(n_text, 0);
  }
  // Which text rows changed, and with them which terminal rows.
  std::vector<uint8_t> row_changed(static_cast<size_t>(lay.text_rows), all ? 1 : 0);
  if (!all)
    for (int y = 0; y < img.height; ++y)
      if (std::memcmp(&img.pixels[static_cast<size_t>(y) * img.width],
                      &before.pixels[static_cast<size_t>(y) * img.width], static_cast<size_t>(img.width)) != 0)
        row_changed[static_cast<size_t>(std::min(y / lay.cell_h, lay.text_rows - 1))] = 1;
  for (int row = 0; row < lay.text_rows; ++row) {
    if (!row_changed[static_cast<size_t>(row)]) continue;
    runs_of_row[static_cast<size_t>(row)] = find_runs(img, row, lay, text_mode);
    uint8_t* mark = &in_run[static_cast<size_t>(row) * lay.text_cols];
    std::memset(mark, 0, static_cast<size_t>(lay.text_cols));
    for (const text_run& run : runs_of_row[static_cast<size_t>(row)])
      std::memset(mark + run.start, 1, static_cast<size_t>(run.end - run.start + 1));
  }
  std::vector<int> redraw;
  for (int r = 0; r < lay.rows; ++r) {
    pixel_span p = cell_pixels(lay, img, 0, r);
    bool changed = false;
    for (int row = p.y0 / lay.cell_h; row <= std::min(p.y1 / lay.cell_h, lay.text_rows - 1) && !changed; ++row)
      changed = row_changed[static_cast<size_t>(row)];
    if (changed) redraw.push_back(r);
  }
  uint32_t pal[256] = {};
  for (size_t i = 0; i < img.palette.size() && i < 256; ++i) pal[i] = img.palette[i];
  std::vector<size_t> edges;
  std::vector<uint32_t> samples;
  for (int r : redraw) paint_row(img, lay, r, pal, cells, edges, samples);
  symbols_for(edges, samples, cells);
  for (int r : redraw) text_over_row(img, lay, r, cells);
  if (!text_mode && !redraw.empty()) {
    std::vector<frame_rect> frames = find_frames(img);
    std::vector<int> rules = find_rules(img);
    for (int r : redraw) frames_over_row(img, lay, frames, rules, r, cells);
  }
  before = img;
  before_lay = lay;
  before_text_mode = text_mode;
  return static_cast<int>(redraw.size());
}
