// The terminal front end. Like the window, it runs in the machine's own
// thread: the key query looks at the clock every few dozen calls, reads
// the keys typed and redraws what changed at most every frame interval.
//
// With block symbols the console text of the display is drawn as text:
// glyph cells of the picture are recognised and written as characters, so
// menus stay legible where an 8 x 8 glyph shrinks to a few symbol cells.
#include "frontend/terminal.h"
#include <chafa.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "frontend/interactive.h"
#include "frontend/keymap.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "machine/font.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/video_bios.h"

namespace {

constexpr double symbol_frame = 1.0 / 20;  // block symbols: a few kilobytes a frame
constexpr double pixel_frame = 1.0 / 10;   // sixels and kitty images: the whole picture each time
constexpr double escape_wait = 0.05;       // an Esc alone, not the start of a sequence

// ---- the terminal and putting it back

struct termios saved;
volatile sig_atomic_t raw_on;
volatile sig_atomic_t stop_signal;
volatile sig_atomic_t resized;
const char leave_seq[] = "\033[0m\033[?7h\033[?25h\033[?1049l";

// Async-signal-safe: write and tcsetattr only.
void restore_terminal() {
  if (!raw_on) return;
  raw_on = 0;
  ssize_t ignored = write(STDOUT_FILENO, leave_seq, sizeof leave_seq - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
}

// Ctrl+C, SIGTERM, SIGHUP: the machine's next key query stops a picture in
// the making and the machine is switched off once it is kept (within
// milliseconds), so the picture file, the transcript and the stats are
// complete; a second signal ends the process at once.
void on_stop(int sig) {
  if (stop_signal) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  stop_signal = sig;
}

void on_fatal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_resize(int) { resized = 1; }

void write_all(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// ---- keys

key_queue keys;
term_keys parser;
idle_watch idle;
double last_input;

void read_keys() {
  char buf[256];
  std::string codes;
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    keymap_term_feed(parser, buf, int(n), codes);
    last_input = clock_seconds();
  }
  if (keymap_term_waiting(parser) && clock_seconds() - last_input >= escape_wait) keymap_term_flush(parser, codes);
  keys.push(codes);
}

// ---- geometry

ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;  // sixels or kitty images where the terminal has them

int term_cols, term_rows;
int cell_px_w, cell_px_h;                   // 0 when the terminal does not say
int pic_left, pic_top, pic_cols, pic_rows;  // where the picture goes, in cells

// The picture keeps its 4:3 shape, except that an 80-column text screen
// gets at least 80 terminal columns where there are that many, so that
// every character has a cell of its own.
void measure(const screen_image& img) {
  winsize ws{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
  term_cols = ws.ws_col ? ws.ws_col : 80;
  term_rows = ws.ws_row ? ws.ws_row : 24;
  cell_px_w = ws.ws_xpixel ? ws.ws_xpixel / term_cols : 0;
  cell_px_h = ws.ws_ypixel ? ws.ws_ypixel / term_rows : 0;
  // A cell is about twice as high as it is wide when the terminal does not say.
  double tall = (cell_px_w && cell_px_h) ? double(cell_px_h) / cell_px_w : 2.0;
  // An image that reaches the last row scrolls the screen when it is done.
  if (pixel_mode != CHAFA_PIXEL_MODE_SYMBOLS && term_rows > 1) --term_rows;
  if (term_cols * 3 > term_rows * tall * 4) {
    pic_rows = term_rows;
    pic_cols = int(std::lround(term_rows * tall * 4 / 3));
  } else {
    pic_cols = term_cols;
    pic_rows = int(std::lround(term_cols * 3 / (tall * 4)));
  }
  if (img.width >= 640) pic_cols = std::max(pic_cols, std::min(term_cols, 80));
  pic_cols = std::max(1, std::min(pic_cols, term_cols));
  pic_rows = std::max(1, std::min(pic_rows, term_rows));
  pic_left = (term_cols - pic_cols) / 2;
  pic_top = (term_rows - pic_rows) / 2;
}

// ---- chafa

ChafaTermInfo* term_info;
ChafaCanvas* canvas;
int canvas_cols, canvas_rows;
std::vector<uint8_t> rgba;

void make_canvas() {
  if (canvas && canvas_cols == pic_cols && canvas_rows == pic_rows) return;
  if (canvas) chafa_canvas_unref(canvas);
  ChafaCanvasConfig* cfg = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(cfg, pic_cols, pic_rows);
  chafa_canvas_config_set_canvas_mode(cfg, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(cfg, pixel_mode);
  chafa_canvas_config_set_dither_mode(cfg, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(cfg, FALSE);
  if (cell_px_w && cell_px_h) chafa_canvas_config_set_cell_geometry(cfg, cell_px_w, cell_px_h);
  ChafaSymbolMap* map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(map, ChafaSymbolTags(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  chafa_canvas_config_set_symbol_map(cfg, map);
  chafa_symbol_map_unref(map);
  canvas = chafa_canvas_new(cfg);
  chafa_canvas_config_unref(cfg);
  canvas_cols = pic_cols;
  canvas_rows = pic_rows;
}

// The picture scaled by whole pixels to the canvas's own resolution, so
// that chafa's smoothing scaler has nothing to blend: no grey seams at the
// edges of glyphs and blocks.
void draw_pixels(const screen_image& img) {
  int cw = cell_px_w ? cell_px_w : 8, ch = cell_px_h ? cell_px_h : 16;
  if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) cw = ch = 8;  // chafa's symbol cell
  int w = pic_cols * cw, h = pic_rows * ch;
  rgba.resize(size_t(w) * h * 4);
  uint32_t pal[256] = {};
  for (size_t i = 0; i < img.palette.size() && i < 256; ++i) pal[i] = img.palette[i];
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = img.pixels.data() + size_t(y * img.height / h) * img.width;
    uint8_t* dst = rgba.data() + size_t(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      uint32_t c = pal[src[x * img.width / w]];
      dst[x * 4] = uint8_t(c >> 16);
      dst[x * 4 + 1] = uint8_t(c >> 8);
      dst[x * 4 + 2] = uint8_t(c);
      dst[x * 4 + 3] = 255;
    }
  }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), w, h, w * 4);
}

// ---- console text in the picture

struct cell {
  uint32_t ch = ' ';
  int32_t fg = 0, bg = 0;
  bool operator==(const cell& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
};

std::unordered_map<uint64_t, uint8_t> glyph_of;  // an 8 x 8 bit pattern and its character

void learn_glyphs() {
  for (int c = 126; c >= 33; --c) {  // the lowest code wins where two glyphs look alike
    uint64_t p = 0;
    for (int r = 0; r < 8; ++r) p = (p << 8) | font8x8[c][r];
    if (p) glyph_of[p] = uint8_t(c);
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
  uint8_t a = img.pixels[size_t(y0) * img.width + x0], b = a;
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      uint8_t p = img.pixels[size_t(y0 + y) * img.width + x0 + x];
      if (p == a) continue;
      if (b == a) b = p;
      else if (p != b) return t;
    }
  uint8_t text_fg = uint8_t(img.palette.size() - 1);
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
        if (img.pixels[size_t(y0 + y) * img.width + x0 + x] == fg) bits |= uint8_t(0x80 >> x);
      p = (p << 8) | bits;
    }
    bool low_rows_blank = true;  // the Z-100's ninth row
    for (int y = 8; y < ch; ++y)
      for (int x = 0; x < cw; ++x)
        if (img.pixels[size_t(y0 + y) * img.width + x0 + x] != bg) low_rows_blank = false;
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

// The display pixels a terminal cell shows (the nearest-pixel scaling of
// draw_pixels, 8 canvas pixels a cell): columns x0..x1, rows y0..y1.
struct pixel_span {
  int x0, x1, y0, y1;
};
pixel_span cell_pixels(int col, int row, const screen_image& img) {
  return {col * img.width / pic_cols, (col * 8 + 7) * img.width / (pic_cols * 8), row * img.height / pic_rows,
          (row * 8 + 7) * img.height / (pic_rows * 8)};
}

// A run of console text: glyphs of one text row with single blanks of
// their background between them.
struct text_run {
  int row, start, end;
  uint8_t bg;
  std::vector<text_cell> cells;
};

std::vector<text_run> find_runs(const screen_image& img, int cw, int ch, bool text_mode) {
  std::vector<text_run> runs;
  int cols = img.width / cw;
  std::vector<text_cell> t(static_cast<size_t>(cols));
  for (int row = 0; row < img.height / ch; ++row) {
    for (int c = 0; c < cols; ++c) t[size_t(c)] = read_cell(img, c, row, cw, ch, text_mode);
    for (int c = 0; c < cols;) {
      if (t[size_t(c)].kind != GLYPH) {
        ++c;
        continue;
      }
      int start = c, end = c, glyphs = 0;
      for (int d = c; d < cols; ++d) {
        if (t[size_t(d)].kind == GLYPH) {
          end = d;
          ++glyphs;
        } else if (!(t[size_t(d)].kind == BLANK && d + 1 < cols && t[size_t(d + 1)].kind == GLYPH &&
                     t[size_t(d)].bg == t[size_t(d - 1)].bg)) {
          break;
        }
      }
      c = end + 1;
      // A lone mark (a dot, a dash) in a picture is more likely a pattern
      // of pixels than text; a lone letter or digit is text.
      uint8_t lone = t[size_t(start)].ch;
      bool alnum = (lone >= '0' && lone <= '9') || (lone >= 'A' && lone <= 'Z') || (lone >= 'a' && lone <= 'z');
      if (glyphs == 1 && !text_mode && !alnum) continue;
      runs.push_back({row, start, end, t[size_t(start)].bg, {t.begin() + start, t.begin() + end + 1}});
    }
  }
  return runs;
}

// Writes the console text over the symbols: a cell that shows only text
// and its background becomes blank, and each run's characters go one to a
// cell from where the run begins, on the first terminal row that shows the
// middle of its glyphs.
void overlay_text(const screen_image& img, std::vector<cell>& cells) {
  bool text_mode = machine_type != MACHINE_Z100 && (video_mode == 3 || video_mode == 7);
  int cw = 8, ch = img.height == 225 ? 9 : 8;
  std::vector<text_run> runs = find_runs(img, cw, ch, text_mode);
  if (runs.empty()) return;
  std::vector<uint8_t> in_text(img.pixels.size(), 0);
  for (const text_run& r : runs)
    for (int y = r.row * ch; y < (r.row + 1) * ch; ++y)
      std::memset(&in_text[size_t(y) * img.width + r.start * cw], 1, size_t(r.end - r.start + 1) * cw);
  for (int r = 0; r < pic_rows; ++r)
    for (int c = 0; c < pic_cols; ++c) {
      pixel_span p = cell_pixels(c, r, img);
      bool touches = false, only_text = true;
      int bg = -1;
      for (int y = p.y0; y <= p.y1 && only_text; ++y)
        for (int x = p.x0; x <= p.x1; ++x) {
          size_t i = size_t(y) * img.width + x;
          if (in_text[i]) {
            touches = true;
          } else if (bg < 0) {
            bg = img.pixels[i];
          } else if (img.pixels[i] != bg) {
            only_text = false;
            break;
          }
        }
      if (!touches || !only_text) continue;
      cell& out = cells[size_t(r) * pic_cols + c];
      out.ch = ' ';
      out.fg = out.bg = int(img.palette[bg < 0 ? 0 : bg]);
    }
  for (const text_run& run : runs) {
    int mid = run.row * ch + ch / 2, run0 = run.start * cw;
    int row = -1, first = -1;
    for (int r = 0; r < pic_rows && row < 0; ++r) {
      pixel_span p = cell_pixels(0, r, img);
      if (p.y0 <= mid && mid <= p.y1) row = r;
    }
    for (int c = 0; c < pic_cols && first < 0; ++c)
      if (cell_pixels(c, 0, img).x1 >= run0) first = c;
    if (row < 0 || first < 0) continue;
    // In a narrow terminal the text runs on past its place, to the edge.
    for (size_t i = 0; i < run.cells.size() && first + int(i) < pic_cols; ++i) {
      const text_cell& tc = run.cells[i];
      cell& out = cells[size_t(row) * pic_cols + first + i];
      out.ch = tc.kind == GLYPH ? tc.ch : ' ';
      out.fg = int(img.palette[tc.fg]);
      out.bg = int(img.palette[tc.kind == GLYPH ? tc.bg : run.bg]);
    }
  }
}

// ---- frames

screen_image shown;
std::vector<cell> on_screen;  // what the terminal shows now
bool full_redraw = true;
double next_frame;
front_clock fclock;
bool need_frame = true;

void utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

void colour(std::string& out, int code, int rgb) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\033[%d;2;%d;%d;%dm", code, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
  out += buf;
}

void move_to(std::string& out, int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
  out += buf;
}

void symbol_frame_out(const screen_image& img, std::string& out) {
  std::vector<cell> cells(size_t(pic_cols) * pic_rows);
  for (int r = 0; r < pic_rows; ++r)
    for (int c = 0; c < pic_cols; ++c) {
      cell& x = cells[size_t(r) * pic_cols + c];
      x.ch = chafa_canvas_get_char_at(canvas, c, r);
      chafa_canvas_get_colors_at(canvas, c, r, &x.fg, &x.bg);
      if (x.fg < 0) x.fg = x.bg;
      if (x.bg < 0) x.bg = x.fg < 0 ? 0 : x.fg;
    }
  overlay_text(img, cells);
  if (on_screen.size() != cells.size()) full_redraw = true;
  int fg = -1, bg = -1, at_r = -1, at_c = -1;
  for (int r = 0; r < pic_rows; ++r)
    for (int c = 0; c < pic_cols; ++c) {
      const cell& x = cells[size_t(r) * pic_cols + c];
      if (!full_redraw && on_screen[size_t(r) * pic_cols + c] == x) continue;
      if (r != at_r || c != at_c) move_to(out, pic_top + r, pic_left + c);
      if (x.fg != fg && x.ch != ' ') colour(out, 38, fg = x.fg);
      if (x.bg != bg) colour(out, 48, bg = x.bg);
      utf8(out, x.ch);
      at_r = r;
      at_c = c + 1;
    }
  on_screen = std::move(cells);
}

int measured_w, measured_h;

void frame() {
  screen_capture(shown, fclock.blink_on);
  machine_display_dirty = false;
  if (resized || shown.width != measured_w || shown.height != measured_h) {
    resized = 0;
    full_redraw = true;
  }
  if (full_redraw) {
    measure(shown);
    measured_w = shown.width;
    measured_h = shown.height;
  }
  need_frame = false;
  make_canvas();
  draw_pixels(shown);
  std::string out;
  if (full_redraw) out += "\033[0m\033[2J";
  if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
    symbol_frame_out(shown, out);
  } else {
    if (pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += "\033_Ga=d\033\\";  // the last frame's image goes
    move_to(out, pic_top, pic_left);
    GString* g = chafa_canvas_print(canvas, term_info);
    out.append(g->str, g->len);
    g_string_free(g, TRUE);
  }
  out += "\033[0m";
  full_redraw = false;
  write_all(out);
  next_frame = clock_seconds() + (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS ? symbol_frame : pixel_frame);
}

void frame_if_due(double now) {
  if ((machine_display_dirty || need_frame || resized) && now >= next_frame) frame();
}

// ---- the machine's side

int stop_query() {
  keys = key_queue{};
  return stop_answer(128 + stop_signal);
}

// The program waits for a key: nothing is in the making, the end is now.
void stop_if_asked() {
  if (stop_signal) machine_power_off(128 + stop_signal);
}

// Sleeps in poll() until `deadline`, reading keys and drawing frames as
// they fall due; returns early once a key is typed when `until_key` is
// set, and once a signal asks for the end.
void rest_until(double deadline, bool until_key) {
  for (;;) {
    if (stop_signal) return;
    read_keys();
    double now = clock_seconds();
    frame_if_due(now);
    if (now >= deadline || (until_key && !keys.empty())) return;
    double wake = deadline;
    if (machine_display_dirty || need_frame || resized) wake = std::min(wake, next_frame);
    if (keymap_term_waiting(parser)) wake = std::min(wake, last_input + escape_wait);
    int ms = std::max(1, int(std::ceil((wake - now) * 1000)));
    pollfd p{STDIN_FILENO, POLLIN, 0};
    poll(&p, 1, ms);
  }
}

void rest_while_waiting() {
  double now = clock_seconds();
  if (fclock.blink(now)) need_frame = true;
  frame_if_due(now);
  read_keys();
  if (keys.empty()) rest_until(now + idle_rest, true);
  stop_if_asked();
}

void tick() {
  fclock.ticked();
  read_keys();
  frame_if_due(clock_seconds());
}

int give_key() {
  idle.key_given();
  fclock.key_taken(clock_seconds());
  return keys.pop();
}

int query() {
  if (pace_due())
    for (double s = pace_ahead(); s > 0 && !stop_signal; s = pace_ahead())
      rest_until(clock_seconds() + std::min(s, 0.016), false);
  if (fclock.tick_due()) tick();
  if (stop_signal) return stop_query();
  if (!keys.empty()) return give_key();
  if (!idle.empty_query()) return -1;
  rest_while_waiting();
  return keys.empty() ? -1 : give_key();
}

int wait_key() {
  while (keys.empty()) rest_while_waiting();
  return give_key();
}

// What the program drew shows before the beep (the view menu beeps when
// a picture is done).
void bell() {
  if (stop_signal) return;
  if (machine_display_dirty) frame();
  write_all("\a");
  rest_until(clock_seconds() + bell_seconds, false);
}

void console_byte(uint8_t b) { outputs_console_byte(b); }

void power_off(int code) {
  outputs_power_off(code);
  restore_terminal();
}

const frontend_link terminal_link = {query, wait_key, bell, console_byte, power_off};

void choose_pixel_mode() {
  gchar** envp = g_get_environ();
  term_info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
  g_strfreev(envp);
  pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
  if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    pixel_mode = CHAFA_PIXEL_MODE_KITTY;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
}

void install_signals() {
  catch_end_signals(on_stop);
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_fatal;
  sa.sa_flags = SA_RESETHAND;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &sa, nullptr);
  sa.sa_flags = 0;
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, nullptr);
}

}  // namespace

bool terminal_begin(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both terminals";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    why = std::strerror(errno);
    return false;
  }
  struct termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;  // Ctrl+C stops the program; Ctrl+Z and Ctrl+\ are keys
  raw.c_cflag |= CS8;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  install_signals();
  std::atexit(restore_terminal);
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
    why = std::strerror(errno);
    return false;
  }
  raw_on = 1;
  write_all("\033[?1049h\033[?25l\033[?7l\033[0m\033[2J");
  learn_glyphs();
  choose_pixel_mode();
  keys = key_queue{};
  idle = idle_watch{};
  full_redraw = true;
  need_frame = true;
  next_frame = clock_seconds();
  fclock = front_clock{};
  frontend = &terminal_link;
  return true;
}
