// The program's runtime library (console and file stdio, the conversion
// of a float to a word), built on the DOS services: a line feed goes to
// the console as CR LF.
#pragma once
#include <cstdarg>
#include <cstdint>

void con_putc(char c);
void con_puts(const char* s);  // no line end added
void con_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Truncation toward zero into 32 bits, of which the low 16 are kept; a
// value the 32-bit conversion cannot hold (or NaN) becomes the
// coprocessor's integer indefinite 0x80000000, whose low word is 0.
int16_t crt_trunc16(double v);
// The absolute value of a 16-bit word, in 16 bits (-32768 stays as it is).
inline int16_t crt_abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

// Buffered files.
struct crt_file;
// "rb", "wb", or "wbx" (a new file only: null when the name is taken);
// null on failure.
crt_file* crt_fopen(const char* name, const char* mode);
int crt_getc(crt_file* f);         // byte or -1 at the end
int crt_putc(int c, crt_file* f);  // c, or -1 on a write error
int crt_write(const void* buf, int n, crt_file* f);
bool crt_error(crt_file* f);           // a write failed since the open
int crt_flush(crt_file* f);            // 0 or -1
int crt_sync(crt_file* f);             // flush and commit to the disk: 0 or -1
int crt_fclose(crt_file* f);           // flushes; 0 or -1 (any error since the open)
void crt_fclose_discard(crt_file* f);  // closes without flushing
