// The display in terminal cells: the grid of emulated text cells at every
// terminal size, the picture's symbols drawn again only where it changed,
// and the zoom box drawn in line characters however small it is.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "testkit.h"
#ifdef KORVITUS_HAVE_TERMINAL
#include "frontend/terminal_cells.h"
#endif

namespace {

#ifdef KORVITUS_HAVE_TERMINAL

struct layout_case {
  const char* what;
  int img_w, img_h, term_cols, term_rows;
  term_layout expect;  // left, top, cols, rows, text_cols, text_rows, cell_w, cell_h, span_x, span_y
};

TEST(TerminalCells, EachEmulatedCellIsAWholeNumberOfTerminalCells) {
  const layout_case cases[] = {
      {"PC graphics, 80 x 25", 320, 200, 80, 25, {0, 0, 80, 25, 40, 25, 8, 8, 2, 1}},
      {"PC graphics, 200 x 60", 320, 200, 200, 60, {40, 5, 120, 50, 40, 25, 8, 8, 3, 2}},
      {"PC graphics, 160 x 50", 320, 200, 160, 50, {20, 0, 120, 50, 40, 25, 8, 8, 3, 2}},
      {"PC text mode, 80 x 25", 640, 200, 80, 25, {0, 0, 80, 25, 80, 25, 8, 8, 1, 1}},
      {"Z-100, 80 x 25", 640, 225, 80, 25, {0, 0, 80, 25, 80, 25, 8, 9, 1, 1}},
      {"Z-100, 200 x 60", 640, 225, 200, 60, {20, 5, 160, 50, 80, 25, 8, 9, 2, 2}},
      // Too few rows for 25: the rows are scaled, the columns stay on the grid.
      {"PC graphics, 80 x 24", 320, 200, 80, 24, {0, 0, 80, 24, 40, 25, 8, 8, 2, 0}},
      {"PC graphics, 30 x 20", 320, 200, 30, 20, {0, 0, 30, 20, 40, 25, 8, 8, 0, 0}},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    const term_layout l = layout_picture(c.img_w, c.img_h, c.term_cols, c.term_rows, 2.0);
    EXPECT_EQ(l.left, c.expect.left);
    EXPECT_EQ(l.top, c.expect.top);
    EXPECT_EQ(l.cols, c.expect.cols);
    EXPECT_EQ(l.rows, c.expect.rows);
    EXPECT_EQ(l.text_cols, c.expect.text_cols);
    EXPECT_EQ(l.text_rows, c.expect.text_rows);
    EXPECT_EQ(l.cell_h, c.expect.cell_h);
    EXPECT_EQ(l.span_x, c.expect.span_x);
    EXPECT_EQ(l.span_y, c.expect.span_y);
    // On the grid, text rows are span_y apart and columns span_x apart.
    if (l.span_y) {
      for (int row = 0; row + 1 < l.text_rows; ++row) EXPECT_EQ(text_row(l, row + 1) - text_row(l, row), l.span_y);
    }
    if (l.span_x) {
      for (int col = 0; col < l.text_cols; ++col) EXPECT_EQ(text_col(l, col), col * l.span_x);
    }
  }
}

// A screen of the program, as the headless front end shows it.
screen_image program_screen(const std::string& script) {
  const std::string dir = make_temp_dir();
  install_default_cfg(dir);
  run_korvitus(dir, script + "{screen " + dir + "/s.png}");
  screen_image img;
  EXPECT_TRUE(load_png(dir + "/s.png", img));
  return img;
}

std::string row_text(const std::vector<term_cell>& cells, const term_layout& l, int r) {
  std::string s;
  for (int c = 0; c < l.cols; ++c) {
    const uint32_t ch = cells[static_cast<size_t>(r) * l.cols + c].ch;
    s += ch < 128 ? static_cast<char>(ch) : '#';
  }
  return s;
}

// Every run of the form's text (words with single blanks between them)
// begins in the terminal at its emulated column times span_x, on its
// emulated row's terminal row.
TEST(TerminalCells, TheFormsTextStandsOnTheGrid) {
  const screen_image form = program_screen("xC\\r");
  for (const auto& size : {std::pair{80, 25}, std::pair{200, 60}}) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    const term_layout l = layout_picture(form.width, form.height, size.first, size.second, 2.0);
    std::vector<term_cell> cells;
    cells_paint(form, false, l, cells, true);
    int runs = 0;
    for (int row = 0; row < 25; ++row) {
      const std::string line = screen_text_line(form, row);
      const std::string shown = row_text(cells, l, text_row(l, row));
      for (size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
        size_t end = line.find("  ", at);
        const std::string run = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_EQ(shown.substr(static_cast<size_t>(text_col(l, static_cast<int>(at))), run.size()), run)
            << "row " << row << ": " << line;
        ++runs;
        at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
      }
    }
    EXPECT_GT(runs, 40);
  }
}

// The cells packed into a small canvas of their own get the symbols that
// libchafa gives them in a canvas of the whole picture.
TEST(TerminalCells, PackedCellsGetTheSymbolsOfTheWholeCanvas) {
  const screen_image picture = program_screen("xC\\rE");
  const term_layout l = layout_picture(picture.width, picture.height, 80, 25, 2.0);
  std::vector<term_cell> cells;
  cells_paint(picture, false, l, cells, true);

  ChafaCanvas* canvas = symbol_canvas_new(l.cols, l.rows);
  const int w = l.cols * 8, h = l.rows * 8;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = picture.palette[picture.pixels[static_cast<size_t>(y * picture.height / h) * picture.width +
                                                        x * picture.width / w]];
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c),
      p[3] = 255;
    }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), w, h, w * 4);
  int edges = 0, differ = 0;
  for (int r = 0; r < l.rows; ++r)
    for (int c = 0; c < l.cols; ++c) {
      const term_cell& mine = cells[static_cast<size_t>(r) * l.cols + c];
      if (mine.ch == ' ' && mine.fg == mine.bg) continue;  // one colour: drawn as a blank
      int fg, bg;
      chafa_canvas_get_colors_at(canvas, c, r, &fg, &bg);
      ++edges;
      differ +=
          mine.ch != static_cast<uint32_t>(chafa_canvas_get_char_at(canvas, c, r)) || mine.fg != fg || mine.bg != bg;
    }
  chafa_canvas_unref(canvas);
  EXPECT_GT(edges, 200);
  EXPECT_EQ(differ, 0);
}

// A change in one text row of the display draws again only the terminal
// rows that show it.
TEST(TerminalCells, OnlyTheRowsThatChangedAreDrawnAgain) {
  screen_image picture = program_screen("xC\\rE");
  const term_layout l = layout_picture(picture.width, picture.height, 200, 60, 2.0);
  std::vector<term_cell> cells;
  EXPECT_EQ(cells_paint(picture, false, l, cells, true), 50);
  EXPECT_EQ(cells_paint(picture, false, l, cells, false), 0);
  const std::vector<term_cell> before = cells;
  for (int x = 100; x < 140; ++x) picture.pixels[static_cast<size_t>(90) * picture.width + x] ^= 1;  // in text row 11
  EXPECT_EQ(cells_paint(picture, false, l, cells, false), 2);
  int changed_rows = 0;
  for (int r = 0; r < l.rows; ++r)
    changed_rows +=
        !std::equal(cells.begin() + r * l.cols, cells.begin() + (r + 1) * l.cols, before.begin() + r * l.cols);
  EXPECT_EQ(changed_rows, 1);
}

// The zoom box at its smallest falls within two cells at 80 x 25; it is
// drawn there in line characters, in the box's colour on the picture's.
TEST(TerminalCells, TheZoomBoxShowsInLineCharactersAtAnySize) {
  struct box_case {
    int x0, y0, x1, y1;
    std::vector<std::pair<std::pair<int, int>, uint32_t>> expect;  // (col, row) and its character
  };
  const box_case cases[] = {
      {157, 98, 162, 101, {{{39, 12}, '['}, {{40, 12}, ']'}}},
      {128,
       80,
       191,
       119,
       {{{32, 10}, 0x250C},
        {{47, 10}, 0x2510},
        {{32, 14}, 0x2514},
        {{47, 14}, 0x2518},
        {{40, 10}, 0x2500},
        {{32, 12}, 0x2502}}},
      {0, 0, 319, 199, {{{0, 0}, 0x250C}, {{79, 24}, 0x2518}}},
  };
  for (const box_case& b : cases) {
    SCOPED_TRACE(std::to_string(b.x0) + "," + std::to_string(b.y0));
    screen_image img;
    img.width = 320;
    img.height = 200;
    img.palette = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
    img.pixels.assign(static_cast<size_t>(320) * 200, 1);
    for (int y = b.y0; y <= b.y1; ++y)
      for (int x = b.x0; x <= b.x1; ++x) {
        const bool outer = x == b.x0 || x == b.x1 || y == b.y0 || y == b.y1;
        const bool inner = x == b.x0 + 1 || x == b.x1 - 1 || y == b.y0 + 1 || y == b.y1 - 1;
        if (outer || inner) img.pixels[static_cast<size_t>(y) * 320 + x] = outer ? 3 : 0;
      }
    const term_layout l = layout_picture(320, 200, 80, 25, 2.0);
    std::vector<term_cell> cells;
    cells_paint(img, false, l, cells, true);
    for (const auto& [where, ch] : b.expect) {
      const term_cell& cell = cells[static_cast<size_t>(where.second) * l.cols + where.first];
      EXPECT_EQ(cell.ch, ch) << where.first << "," << where.second;
      EXPECT_EQ(cell.fg, 0xFFFFFF);
    }
    // Where the box leaves the picture its colour shows.
    if (b.x1 - b.x0 < 300) {
      EXPECT_EQ(cells[static_cast<size_t>(12) * l.cols + 39].bg, 0x55FFFF);
    }
  }
}

// The menu bar's underline, one pixel across the whole display, shows as
// a rule of line characters, on the colour of what else the row shows.
TEST(TerminalCells, TheMenuBarsLineShowsAsARule) {
  screen_image bar = program_screen("xC\\rEx");
  ASSERT_EQ(bar.width, 320);
  const term_layout l = layout_picture(320, 200, 80, 25, 2.0);
  std::vector<term_cell> cells;
  cells_paint(bar, false, l, cells, true);
  for (int c = 0; c < l.cols; ++c) {
    EXPECT_EQ(cells[static_cast<size_t>(2) * l.cols + c].ch, 0x2500u) << c;
    EXPECT_EQ(cells[static_cast<size_t>(2) * l.cols + c].fg, 0xFFFFFF) << c;
  }
  EXPECT_EQ(row_text(cells, l, 0).substr(0, 41), "    V-View          Z-Zoom          E-End");
}

#else
TEST(TerminalCells, NotBuilt) { GTEST_SKIP() << "the terminal front end is not part of this build"; }
#endif

}  // namespace
