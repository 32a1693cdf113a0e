// The program's runtime: console stdio over DOS character output (a line
// feed goes out as CR LF), and buffered files over the DOS file services.
#include "machine/crt.h"
#include <cstdio>
#include <cstring>
#include "machine/dos_console.h"
#include "machine/dos_files.h"

int16_t crt_trunc16(double v) {
  // Written as a negated range so that NaN, which fails every comparison, also gives 0. A value in
  // range keeps its low word: 65537.9 becomes 65537, then 1.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int16_t>(static_cast<int32_t>(v));
}

void con_putc(char c) {
  if (c == '\n') dos_write_char('\r');
  dos_write_char(static_cast<uint8_t>(c));
}

void con_puts(const char* s) {
  while (*s) con_putc(*s++);
}

void con_printf(const char* fmt, ...) {
  // Longer output is cut to 511 characters.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  con_puts(buf);
}

struct crt_file {
  int handle;
  bool writing;
  bool failed;
  // Reading: the next byte and the number of bytes held. Writing: pos counts the bytes not yet
  // written and len stays 0.
  int pos, len;
  uint8_t buf[4096];
};

crt_file* crt_fopen(const char* name, const char* mode) {
  bool writing = mode[0] == 'w';
  // "x", as in C11: only a file that did not exist before.
  bool exclusive = std::strchr(mode, 'x') != nullptr;
  int h = !writing ? dos_open(name) : exclusive ? dos_create_new(name) : dos_create(name);
  if (h < 0) return nullptr;
  crt_file* f = new crt_file;
  f->handle = h;
  f->writing = writing;
  f->failed = false;
  f->pos = f->len = 0;
  return f;
}

int crt_getc(crt_file* f) {
  if (f->pos >= f->len) {
    int n = dos_read(f->handle, f->buf, sizeof f->buf);
    // An error looks the same to the caller as the end of the file.
    if (n <= 0) return -1;
    f->len = n;
    f->pos = 0;
  }
  return f->buf[f->pos++];
}

int crt_flush(crt_file* f) {
  if (f->writing && f->pos > 0) {
    // A short write marks the file as failed for good; the buffer is emptied even so, and its
    // bytes are not tried again.
    if (dos_write(f->handle, f->buf, f->pos) != f->pos) f->failed = true;
    f->pos = 0;
  }
  return f->failed ? -1 : 0;
}

int crt_putc(int c, crt_file* f) {
  // A full buffer is written only when another byte arrives, so the last bytes wait for crt_flush,
  // crt_sync or crt_fclose.
  if (f->pos == static_cast<int>(sizeof f->buf) && crt_flush(f) != 0) return -1;
  f->buf[f->pos++] = static_cast<uint8_t>(c);
  return f->failed ? -1 : (c & 0xFF);
}

int crt_write(const void* buf, int n, crt_file* f) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  for (int i = 0; i < n; ++i)
    if (crt_putc(p[i], f) < 0) return i;
  return n;
}

bool crt_error(crt_file* f) { return f->failed; }

int crt_sync(crt_file* f) {
  if (crt_flush(f) != 0) return -1;
  if (f->writing && dos_commit(f->handle) != 0) f->failed = true;
  return f->failed ? -1 : 0;
}

int crt_fclose(crt_file* f) {
  // The result is not needed here, since a failure stays in f->failed; the handle is closed and
  // the memory freed either way.
  crt_flush(f);
  if (dos_close(f->handle) != 0) f->failed = true;
  bool failed = f->failed;
  delete f;
  return failed ? -1 : 0;
}

// Bytes still in the buffer are lost, but those flushed earlier have already gone to dos_write.
void crt_fclose_discard(crt_file* f) {
  dos_close(f->handle);
  delete f;
}
