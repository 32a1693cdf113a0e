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
#include <vector>
#include "frontend/interactive.h"
#include "frontend/keymap.h"
#include "frontend/outputs.h"
#include "frontend/pacing.h"
#include "frontend/terminal_cells.h"
#include "machine/frontend_link.h"
#include "machine/machine.h"
#include "machine/screen.h"
#include "machine/video_bios.h"

namespace {

constexpr double symbol_frame = 1.0 / 20;  // block symbols: a few kilobytes a frame
constexpr double pixel_frame = 1.0 / 10;   // sixels and kitty images: the whole picture each time
constexpr double escape_wait = 0.05;       // an Esc alone, not the start of a sequence
constexpr double attributes_wait = 0.5;    // for the terminal's answer to the attributes query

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
    done += static_cast<size_t>(n);
  }
}

void utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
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
    keymap_term_feed(parser, buf, static_cast<int>(n), codes);
    last_input = clock_seconds();
  }
  if (keymap_term_waiting(parser) && clock_seconds() - last_input >= escape_wait) keymap_term_flush(parser, codes);
  keys.push(codes);
}

// ---- geometry

ChafaPixelMode pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;  // sixels or kitty images where the terminal has them

int term_cols, term_rows;
int cell_px_w, cell_px_h;  // 0 when the terminal does not say
term_layout lay;           // where the picture goes, in cells

// Symbols keep the emulated text cells on a grid (terminal_cells.h); an
// image keeps the picture's 4:3 shape.
void measure(const screen_image& img) {
  winsize ws{};
  ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws);
  term_cols = ws.ws_col ? ws.ws_col : 80;
  term_rows = ws.ws_row ? ws.ws_row : 24;
  cell_px_w = ws.ws_xpixel ? ws.ws_xpixel / term_cols : 0;
  cell_px_h = ws.ws_ypixel ? ws.ws_ypixel / term_rows : 0;
  // A cell is about twice as high as it is wide when the terminal does not say.
  double tall = (cell_px_w && cell_px_h) ? static_cast<double>(cell_px_h) / cell_px_w : 2.0;
  if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
    lay = layout_picture(img.width, img.height, term_cols, term_rows, tall);
    return;
  }
  // An image that reaches the last row scrolls the screen when it is done.
  int rows = term_rows > 1 ? term_rows - 1 : term_rows;
  if (term_cols * 3 > rows * tall * 4) {
    lay.rows = rows;
    lay.cols = static_cast<int>(std::lround(rows * tall * 4 / 3));
  } else {
    lay.cols = term_cols;
    lay.rows = static_cast<int>(std::lround(term_cols * 3 / (tall * 4)));
  }
  lay.cols = std::max(1, std::min(lay.cols, term_cols));
  lay.rows = std::max(1, std::min(lay.rows, rows));
  lay.left = (term_cols - lay.cols) / 2;
  lay.top = (rows - lay.rows) / 2;
}

// ---- sixels and kitty images

ChafaTermInfo* term_info;
ChafaCanvas* canvas;
int canvas_cols, canvas_rows;
std::vector<uint8_t> rgba;
screen_image image_sent;  // what the terminal's image shows

void make_canvas(int rows) {
  if (canvas && canvas_cols == lay.cols && canvas_rows == rows) return;
  if (canvas) chafa_canvas_unref(canvas);
  ChafaCanvasConfig* cfg = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(cfg, lay.cols, rows);
  chafa_canvas_config_set_canvas_mode(cfg, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(cfg, pixel_mode);
  chafa_canvas_config_set_dither_mode(cfg, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(cfg, FALSE);
  if (cell_px_w && cell_px_h) chafa_canvas_config_set_cell_geometry(cfg, cell_px_w, cell_px_h);
  canvas = chafa_canvas_new(cfg);
  chafa_canvas_config_unref(cfg);
  canvas_cols = lay.cols;
  canvas_rows = rows;
}

// Terminal rows `first` to `last` of the picture, scaled by whole pixels to
// the canvas's own resolution, so that chafa's smoothing scaler has nothing
// to blend: no grey seams at the edges of glyphs and blocks.
void draw_pixels(const screen_image& img, int first, int last) {
  int cw = cell_px_w ? cell_px_w : 8, ch = cell_px_h ? cell_px_h : 16;
  int w = lay.cols * cw, h = lay.rows * ch, y0 = first * ch, y1 = (last + 1) * ch;
  make_canvas(last - first + 1);
  rgba.resize(static_cast<size_t>(w) * (y1 - y0) * 4);
  uint32_t pal[256] = {};
  for (size_t i = 0; i < img.palette.size() && i < 256; ++i) pal[i] = img.palette[i];
  for (int y = y0; y < y1; ++y) {
    const uint8_t* src = img.pixels.data() + static_cast<size_t>(y * img.height / h) * img.width;
    uint8_t* dst = rgba.data() + static_cast<size_t>(y - y0) * w * 4;
    for (int x = 0; x < w; ++x) {
      uint32_t c = pal[src[x * img.width / w]];
      dst[x * 4] = static_cast<uint8_t>(c >> 16);
      dst[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
      dst[x * 4 + 2] = static_cast<uint8_t>(c);
      dst[x * 4 + 3] = 255;
    }
  }
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), w, y1 - y0, w * 4);
}

// The image for this frame. Sixels over a terminal that says how large its
// cells are go as a band of the rows that changed, drawn over the image
// already there; otherwise the whole picture goes again.
void image_frame_out(const screen_image& img, bool whole, std::string& out) {
  int first = 0, last = lay.rows - 1;
  bool band = !whole && pixel_mode == CHAFA_PIXEL_MODE_SIXELS && cell_px_w && cell_px_h &&
              image_sent.width == img.width && image_sent.height == img.height && image_sent.palette == img.palette;
  if (band) {
    first = lay.rows;
    last = -1;
    for (int y = 0; y < img.height; ++y)
      if (std::memcmp(&img.pixels[static_cast<size_t>(y) * img.width],
                      &image_sent.pixels[static_cast<size_t>(y) * img.width], static_cast<size_t>(img.width)) != 0) {
        first = std::min(first, y * lay.rows / img.height);
        last = std::max(last, std::min(lay.rows - 1, (y + 1) * lay.rows / img.height));
      }
    if (last < first) return;
  }
  draw_pixels(img, first, last);
  if (pixel_mode == CHAFA_PIXEL_MODE_KITTY) out += "\033_Ga=d\033\\";  // the last frame's image goes
  move_to(out, lay.top + first, lay.left);
  GString* g = chafa_canvas_print(canvas, term_info);
  out.append(g->str, g->len);
  g_string_free(g, TRUE);
  image_sent = img;
}

// ---- frames

screen_image shown;
std::vector<term_cell> cells;      // the picture as cells
std::vector<term_cell> on_screen;  // what the terminal shows now
bool full_redraw = true;
double next_frame;
front_clock fclock;
bool need_frame = true;

// Only the cells that differ from what the terminal shows are written.
void symbol_frame_out(const screen_image& img, std::string& out) {
  bool text_mode = machine_type != MACHINE_Z100 && (video_mode == 3 || video_mode == 7);
  cells_paint(img, text_mode, lay, cells, full_redraw);
  if (on_screen.size() != cells.size()) full_redraw = true;
  int fg = -1, bg = -1, at_r = -1, at_c = -1;
  for (int r = 0; r < lay.rows; ++r)
    for (int c = 0; c < lay.cols; ++c) {
      const term_cell& x = cells[static_cast<size_t>(r) * lay.cols + c];
      if (!full_redraw && on_screen[static_cast<size_t>(r) * lay.cols + c] == x) continue;
      if (r != at_r || c != at_c) move_to(out, lay.top + r, lay.left + c);
      if (x.fg != fg && x.ch != ' ') colour(out, 38, fg = x.fg);
      if (x.bg != bg) colour(out, 48, bg = x.bg);
      utf8(out, x.ch);
      at_r = r;
      at_c = c + 1;
    }
  on_screen = cells;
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
  std::string out;
  if (full_redraw) out += "\033[0m\033[2J";
  if (pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS) {
    symbol_frame_out(shown, out);
  } else {
    image_frame_out(shown, full_redraw, out);
  }
  out += "\033[0m";
  full_redraw = false;
  double begun = clock_seconds();
  write_all(out);
  // A terminal slow to take a frame (a slow link, a busy emulator) gets
  // fewer of them: the pause after a frame is at least twice its write.
  double now = clock_seconds();
  next_frame = now + std::max(pixel_mode == CHAFA_PIXEL_MODE_SYMBOLS ? symbol_frame : pixel_frame, 2 * (now - begun));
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
    int ms = std::max(1, static_cast<int>(std::ceil((wake - now) * 1000)));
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

const frontend_link terminal_link = {query, wait_key, bell, console_byte, power_off, nullptr};

// The terminal's answer to a device-attributes query (DA1), ESC [ ? 6 2 ;
// 4 ; ... c, names sixel graphics as attribute 4. Keys typed meanwhile
// are kept; a terminal that does not answer in time has none.
bool answers_sixels() {
  write_all("\033[c");
  std::string got;
  for (double deadline = clock_seconds() + attributes_wait; clock_seconds() < deadline;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, std::max(1, static_cast<int>((deadline - clock_seconds()) * 1000))) <= 0) continue;
    char buf[256];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) continue;
    got.append(buf, static_cast<size_t>(n));
    size_t begin = got.find("\033[?");
    size_t end = begin == std::string::npos ? begin : got.find('c', begin);
    if (end == std::string::npos) continue;
    std::string attributes(1, ';'), typed(got, 0, begin), codes;
    attributes.append(got, begin + 3, end - begin - 3).push_back(';');
    typed.append(got, end + 1);
    keymap_term_feed(parser, typed.data(), static_cast<int>(typed.size()), codes);
    keys.push(codes);
    return attributes.find(";4;") != std::string::npos;
  }
  std::string codes;
  keymap_term_feed(parser, got.data(), static_cast<int>(got.size()), codes);
  keys.push(codes);
  return false;
}

// KORVITUS_TERMINAL when it names a mode; else kitty or sixel images where
// the environment tells of them (libchafa's knowledge of terminals), or
// where the terminal says it has sixels; else block symbols.
void choose_pixel_mode(const std::string& forced) {
  gchar** envp = g_get_environ();
  ChafaTermDb* db = chafa_term_db_get_default();
  term_info = chafa_term_db_detect(db, envp);
  g_strfreev(envp);
  if (forced == "blocks")
    pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
  else if (forced == "kitty")
    pixel_mode = CHAFA_PIXEL_MODE_KITTY;
  else if (forced == "sixel")
    pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    pixel_mode = CHAFA_PIXEL_MODE_KITTY;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS) || answers_sixels())
    pixel_mode = CHAFA_PIXEL_MODE_SIXELS;
  else
    pixel_mode = CHAFA_PIXEL_MODE_SYMBOLS;
  // The images' sequences where the database does not know the terminal for them.
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(term_info, fallback);
  chafa_term_info_unref(fallback);
}

void install_signals() {
  catch_end_signals(on_stop);
  struct sigaction sa {};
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
  const char* mode = std::getenv("KORVITUS_TERMINAL");
  std::string forced = mode ? mode : "";
  if (!forced.empty() && forced != "sixel" && forced != "kitty" && forced != "blocks")
    throw host_error{"KORVITUS_TERMINAL must be sixel, kitty or blocks, not '" + forced + "'"};
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both terminals";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    why = std::strerror(errno);
    return false;
  }
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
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
  keys = key_queue{};
  parser = term_keys{};
  // A frame changes a little of the picture at a time: waking libchafa's
  // pool of threads for each small piece costs more than it saves.
  chafa_set_n_threads(1);
  choose_pixel_mode(forced);
  idle = idle_watch{};
  full_redraw = true;
  need_frame = true;
  next_frame = clock_seconds();
  fclock = front_clock{};
  frontend = &terminal_link;
  return true;
}
