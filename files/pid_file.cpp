// The picture data file: opening and checking, text lines, the ^Z word and
// the four typed value streams over the bit-stream codec. KORVITUS.CFG
// shares the open, header and line operations.
#include "files/pid_file.h"

#include <cstring>

#include "files/codec.h"
#include "machine/crt.h"
#include "shell/messages.h"

const char* out_name;
const char* in_name;
char line_buf[80];
int16_t rev1_input, open_failed;
int16_t block_size, block_mask, block_shift;

const char pid_header_rev1[] = "KORVITUS FILE FORMAT REV. 1 . ";
// The older form, whose values are plain words.
static const char header_original[] = "LINES MUST HAVE EVEN LENGTH AND END IN <cr><lf>.";
static const char header_original2[] = "LINES MUST HAVE EVEN LENGTH && END IN <cr><lf>. ";

static crt_file* out_file;
static crt_file* in_file;
static long in_offset;
static bool in_ended;
// Any write, flush, sync or close of the output file that failed since
// pid_create; a caller must not give such a file a name that matters.
static bool out_failed;

static void out_byte(int c) {
  if (out_file == nullptr || crt_putc(c, out_file) < 0) out_failed = true;
}

static void out_word(uint16_t w) {
  out_byte(w & 0xFF);
  out_byte(w >> 8);
}

static int in_byte() {
  const int c = in_file != nullptr ? crt_getc(in_file) : -1;
  if (c < 0)
    in_ended = true;
  else
    in_offset++;
  return c;
}

// A missing byte reads as 0xFF, so a word at the end of the file is 0xFFFF.
static uint16_t in_word() {
  int lo = in_byte();
  int hi = in_byte();
  return static_cast<uint16_t>((lo < 0 ? 0xFF : lo) | (hi < 0 ? 0xFF : hi) << 8);
}

static bool open_output(const char* mode) {
  if (out_file != nullptr) crt_fclose_discard(out_file);
  out_file = crt_fopen(out_name, mode);
  if (out_file == nullptr) return false;
  out_failed = false;
  codec_reset_output();
  codec_put_word = out_word;
  put_line(pid_header_rev1);
  return true;
}

void pid_create() {
  if (!open_output("wb")) fatal_error();
}

void pid_create_new(const char* base, char name[PID_NEW_NAME_SIZE]) {
  const size_t n = std::strlen(base);
  for (int k = 0; k < 100; k++) {
    std::memcpy(name, base, n + 1);
    if (k > 0) {
      name[n - 2] = static_cast<char>('0' + k / 10);
      name[n - 1] = static_cast<char>('0' + k % 10);
    }
    out_name = name;
    if (open_output("wbx")) return;
  }
  fatal_error();
}

int16_t pid_open_quiet() {
  pid_close_input();
  in_offset = 0;
  in_ended = false;
  in_file = crt_fopen(in_name, "rb");
  if (in_file == nullptr) {
    open_failed = 1;
    return 1;
  }
  codec_reset_input();
  codec_get_word = in_word;
  get_line();
  rev1_input = std::strcmp(line_buf, pid_header_rev1) == 0;
  if (!rev1_input && std::strcmp(line_buf, header_original) != 0 && std::strcmp(line_buf, header_original2) != 0) {
    pid_close_input();
    open_failed = 1;
    return 2;
  }
  open_failed = 0;
  return 0;
}

void pid_open() {
  const int16_t refused = pid_open_quiet();
  if (refused == 0) return;
  con_puts(refused == 1 ? "\nerror openning file" : "file format not original or rev. 1");
  alert_wait();
  open_failed = 1;
}

long pid_input_offset() { return in_offset; }
bool pid_input_ended() { return in_ended; }

void pid_finish() {
  if (out_file == nullptr) return;
  flush_bits();
  if (crt_error(out_file) || crt_sync(out_file) != 0) out_failed = true;
  if (crt_fclose(out_file) != 0) out_failed = true;
  out_file = nullptr;
}

bool pid_output_failed() { return out_failed || (out_file != nullptr && crt_error(out_file)); }

void pid_close_input() {
  if (in_file != nullptr) crt_fclose(in_file);
  in_file = nullptr;
}

void pid_discard_output() {
  if (out_file != nullptr) crt_fclose_discard(out_file);
  out_file = nullptr;
}

void put_line(const char* text) {
  for (const char* p = text; *p != 0; p++) {
    if (*p == '\n') out_byte('\r');
    out_byte(static_cast<uint8_t>(*p));
  }
  out_byte('\r');
  out_byte('\n');
}

void put_eof_word() { out_word(0x001A); }

// At most 79 bytes make one line; the last character stored is dropped
// (normally the line feed), so a longer line loses a character and its
// rest comes back as the next line.
void get_line() {
  int stored = 0;
  for (int read = 0; read < 79; read++) {
    int c = in_byte();
    if (c < 0 || c == 0x1A) break;
    if (c == '\r') continue;
    line_buf[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (stored > 0) stored--;
  line_buf[stored] = 0;
}

int16_t get_raw_word() { return static_cast<int16_t>(in_word()); }

void set_block_size(int16_t b) {
  block_size = b;
  block_mask = static_cast<int16_t>(b - 1);
  block_shift = 0;
  for (uint16_t u = static_cast<uint16_t>(b); u > 1; u >>= 1) block_shift++;
}

// Coordinates travel in block units; a block size is a power of two, so
// the exact division is the arithmetic shift (-B becomes -1).
static void put_coord(slow_data& c, int16_t v) {
  if ((v & block_mask) != 0) {
    con_puts("not resolution multiple");
    fatal_error();
  }
  slow_encode(c, static_cast<int16_t>(v >> block_shift));
}

void put_x(int16_t x) { put_coord(out_x, x); }
void put_y(int16_t y) { put_coord(out_y, y); }
void put_value(int16_t v) { slow_encode(out_value, v); }
void put_control(int16_t v) { slow_encode(out_control, v); }

static int16_t get_coord(slow_data& c) {
  if (!rev1_input) return get_raw_word();
  return static_cast<int16_t>(static_cast<uint16_t>(slow_decode(c)) << block_shift);
}

int16_t get_x() { return get_coord(in_x); }
int16_t get_y() { return get_coord(in_y); }
int16_t get_value() { return rev1_input ? slow_decode(in_value) : get_raw_word(); }
int16_t get_control() { return rev1_input ? slow_decode(in_control) : get_raw_word(); }
