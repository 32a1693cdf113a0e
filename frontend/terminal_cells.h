// The display as a terminal shows it with block symbols: the picture in
// coloured symbols (libchafa), and the console text of the display as
// characters on a grid of the emulated text cells, so that the columns of
// a menu or the form line up at every terminal size.
#pragma once
#include <chafa.h>
#include <cstdint>
#include <vector>
#include "machine/screen.h"

// One terminal cell: a character and its colours (0xRRGGBB).
struct term_cell {
  uint32_t ch = ' ';
  int32_t fg = 0, bg = 0;
  bool operator==(const term_cell& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
};

// Where the picture goes in the terminal. Where the terminal has room, each
// emulated text cell (8 x 8 display pixels, 8 x 9 on the Z-100) is the same
// whole number of terminal cells, span_x by span_y, chosen for the shape
// nearest 4:3; in a smaller terminal the picture is scaled to fit in the
// direction that lacks room, and the text follows as best it can.
struct term_layout {
  int left = 0, top = 0, cols = 1, rows = 1;  // the picture, in terminal cells
  int text_cols = 40, text_rows = 25;         // the emulated console
  int cell_w = 8, cell_h = 8;                 // display pixels of an emulated cell
  int span_x = 0, span_y = 0;                 // terminal cells per emulated cell; 0: scaled
};

// The layout of a display of img_w x img_h in a terminal of term_cols x
// term_rows whose cells are `tall` times as high as they are wide.
term_layout layout_picture(int img_w, int img_h, int term_cols, int term_rows, double tall);

// The terminal column and row where the text of emulated cell (col, row)
// is written.
int text_col(const term_layout& lay, int col);
int text_row(const term_layout& lay, int row);

// A canvas of block symbols in 24-bit colour, each cell from its own 8 x 8
// pixels (no dithering, no preprocessing).
ChafaCanvas* symbol_canvas_new(int cols, int rows);

// Brings `cells` (lay.cols x lay.rows) up to date with `img`: the terminal
// rows that show a part of the display that changed since the last call
// are drawn again (every row when `all` is set, or the size changed).
// `text_mode`: the display is a text mode, so that every colour pair is
// text; in the graphics modes only the console's own colours are read as
// text, so that pictures are not. Returns the number of rows drawn.
int cells_paint(const screen_image& img, bool text_mode, const term_layout& lay, std::vector<term_cell>& cells,
                bool all);
