// The parameter record and one walk of the parameter block: every value is
// shown, and read from the input file or written to the output file as the
// mode flags ask.
#include "files/param_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/messages.h"
#include "shell/shell.h"

float screen_info[2];
float color_info[2];
float bits_per_pixel;
float menu_bar_height;
float x_min, x_max, y_min, y_max;
int16_t image_colors;
int16_t level_color[16];
int16_t contour[16];
int16_t max_iter;

int16_t load_mode, save_mode;
int16_t form_error;
int16_t field_selected, field_index;

float field_value;
float new_value;
int16_t new_value_pending;
const char* field_label = "";
char field_text[40];
const char* form_error_text = "";

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool param_read_number(const char* text, float& out) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  const char* start = p;
  if (*p == '+' || *p == '-') p++;
  int digits = 0;
  for (; is_digit(*p); p++) digits++;
  if (*p == '.')
    for (p++; is_digit(*p); p++) digits++;
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') q++;
    if (is_digit(*q)) {
      while (is_digit(*q)) q++;
      p = q;
    }
  }
  // Only the plain decimal form counts: the library would also take hex,
  // "inf" and "nan", which no file of this program holds.
  char number[128];
  size_t n = static_cast<size_t>(p - start);
  if (n >= sizeof number) return false;
  std::memcpy(number, start, n);
  number[n] = 0;
  float v = std::strtof(number, nullptr);
  if (std::isinf(v)) return false;
  out = v;
  return true;
}

// "%d" when the value is a 16-bit integer, else "%f".
static void format_value(float v, char* out, size_t size) {
  int16_t t = crt_trunc16(v);
  if (static_cast<float>(t) == v)
    std::snprintf(out, size, "%d", t);
  else
    std::snprintf(out, size, "%f", static_cast<double>(v));
}

float param_as_written(float v) {
  char text[64];
  format_value(v, text, sizeof text);
  param_read_number(text, v);
  return v;
}

bool param_x_range_kept(float low, float high) { return param_as_written(high) > param_as_written(low); }

void form_field() {
  // A hidden field runs with index -100, which no selection ever reaches.
  bool selected = field_index >= 0 && field_index == field_selected;
  if (selected && new_value_pending) {
    field_value = new_value;
    new_value_pending = 0;
  }
  if (load_mode) {
    get_line();
    param_read_number(line_buf, field_value);
  }
  char value_text[64];
  format_value(field_value, value_text, sizeof value_text);
  if (save_mode) {
    put_line(value_text);
    // The record keeps exactly what the file now says, so an image is
    // computed with the parameters its own file describes.
    param_read_number(value_text, field_value);
  }
  const char* open = selected ? "[*" : "  ";
  const char* close = selected ? "*]" : "  ";
  int n = std::snprintf(field_text, sizeof field_text, "%s%s%s%s", field_label, open, value_text, close);
  // A value too long for the field (from about 1e22 up) is shown in
  // exponent form; the file still holds its full "%f" text.
  if (n >= static_cast<int>(sizeof field_text))
    std::snprintf(field_text, sizeof field_text, "%s%s%e%s", field_label, open, static_cast<double>(field_value),
                  close);
  txt_put(field_text);
  field_label = "";
  field_index++;
}

void form_hidden() {
  int16_t keep = field_index;
  field_index = -100;
  form_field();
  field_index = keep;
}

void form_fixed(float driver_value) {
  field_value = driver_value;
  form_hidden();
  if (field_value != driver_value) {
    con_printf("\nShould be %f, wrong hardware or file?", static_cast<double>(driver_value));
    fatal_error();
  }
}

void form_fail(const char* message) {
  scr_bell();
  con_printf(" *** ERROR : %s", message);
  form_error = 1;
  form_error_text = message;
  kbd_flush();
}

static void float_field(float& v) {
  field_value = v;
  form_field();
  v = field_value;
}

static void hidden_float(float& v) {
  field_value = v;
  form_hidden();
  v = field_value;
}

static void int_field(int16_t& v) {
  field_value = v;
  form_field();
  v = crt_trunc16(field_value);
}

// A colour the driver cannot show, or a negative one (the end marker of the
// value stream), would make the picture file disagree with the picture.
static bool color_refused(int16_t c) {
  static char too_high[16];
  if (c >= 0 && c < scr_colors()) return false;
  std::snprintf(too_high, sizeof too_high, "color>%d", scr_colors() - 1);
  txt_newline();
  form_fail(c < 0 ? "color<0" : too_high);
  return true;
}

void param_form() {
  field_label = "";
  txt_put("CONFIGURATION PARAMETERS");
  txt_newline();
  txt_put("Hardware Colors :");
  form_fixed(scr_colors());
  txt_newline();
  txt_put("Display :");
  form_fixed(scr_width());
  txt_put("x");
  form_fixed(scr_height());
  txt_put("pixels");
  txt_newline();
  txt_put("CIRCLE aspect:");
  form_fixed(static_cast<float>(scr_aspect()));
  txt_newline();
  txt_put("SCREEN");
  hidden_float(screen_info[0]);
  hidden_float(screen_info[1]);
  txt_newline();
  txt_put("COLOR ");
  hidden_float(color_info[0]);
  hidden_float(color_info[1]);
  txt_newline();
  txt_put("Bits / Pixel:");
  hidden_float(bits_per_pixel);
  txt_newline();
  txt_put("Menu Bar Height:");
  hidden_float(menu_bar_height);
  txt_newline();
  txt_newline();

  txt_put("View:");
  float_field(x_min);
  txt_put("<= X <=");
  float_field(x_max);
  txt_newline();
  if (!(x_max > x_min)) {
    form_fail("impossible x range");
    return;
  }
  // In a file the two would be one number: a picture made of them could
  // never be read back.
  if (!param_x_range_kept(x_min, x_max)) {
    form_fail("x range too fine for file");
    return;
  }
  txt_put("     ");
  float_field(y_min);
  // The picture keeps the display's proportions.
  y_max = static_cast<float>((static_cast<double>(x_max) - static_cast<double>(x_min)) * scr_height() /
                                 (scr_width() * scr_aspect()) +
                             static_cast<double>(y_min));
  char text[80];
  std::snprintf(text, sizeof text, "<= Y <=  %f", static_cast<double>(y_max));
  txt_put(text);
  txt_newline();

  txt_put("Image Colors :");
  int_field(image_colors);
  txt_newline();
  if (image_colors < 2) {
    form_fail("colors<2");
    return;
  }
  // The colour and threshold tables hold 16 entries.
  if (image_colors > 16) {
    form_fail("colors>16");
    return;
  }
  txt_put("Colors and Contour Values between :");
  txt_newline();
  for (int k = 0;; k++) {
    field_label = " Col:";
    int_field(level_color[k]);
    if (color_refused(level_color[k])) return;
    if (k >= image_colors - 1) break;
    field_label = " Con:";
    int_field(contour[k]);
  }
  txt_newline();
  max_iter = contour[image_colors - 2];
}
