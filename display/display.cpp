// The driver slot table. Before binding every operation slot reports
// "scr_setup() not first"; scr_setup binds the slots once to the first
// driver in the list whose detection accepts the machine.
#include "display/display.h"
#include "display/cga_driver.h"
#include "display/z100_driver.h"
#include "machine/dos_console.h"
#include "machine/dos_process.h"
#include "machine/machine.h"
#include "machine/memory.h"

namespace {

int16_t not_first() { return scr_error("scr_setup() not first"); }

// Unbound slots: each has its operation's type and reports the misuse; an
// operation with an integer result gives the key code.
int16_t nf_int() { return not_first(); }
double nf_aspect() { return not_first(); }
uint16_t nf_rect_size(int16_t, int16_t, int16_t, int16_t) { return static_cast<uint16_t>(not_first()); }
uint8_t* nf_save(uint8_t* b, int16_t, int16_t, int16_t, int16_t) {
  not_first();
  return b;
}
void nf_fill(int16_t, int16_t, int16_t, int16_t, int16_t) { not_first(); }
int16_t nf_get_pixel(int16_t, int16_t) { return not_first(); }
void nf_put_pixel(int16_t, int16_t, int16_t) { not_first(); }
void nf_locate(int16_t, int16_t) { not_first(); }
void nf_void() { not_first(); }
const char* nf_name() {
  not_first();
  return "";
}

int nf_detect() { return 0; }

// Entry 0 stands for scr_setup, which is no slot of the table.
const scr_op_list unbound_slots =
    scr_driver_ops(nf_detect, nf_int, nf_int, nf_int, nf_aspect, nf_rect_size, nf_save, nf_save, nf_fill, nf_get_pixel,
                   nf_put_pixel, nf_int, nf_locate, nf_void, nf_void, nf_void, nf_void, nf_name, nf_void);

scr_op_list slot = unbound_slots;

bool bound;

template <int k>
scr_slot_fn<k> op() {
  return scr_op_at<k>(slot.data());
}

}  // namespace

const scr_op* const scr_default_drivers[] = {cga_driver.data(), z100_driver.data(), nullptr};
const scr_op* const* scr_driver_list = scr_default_drivers;

void scr_unbind() {
  slot = unbound_slots;
  bound = false;
}

int16_t scr_setup() {
  if (bound) {
    scr_error("2nd setup");
    return 1;
  }
  const scr_op* chosen = nullptr;
  for (const scr_op* const* d = scr_driver_list; *d; ++d)
    if (scr_op_at<SLOT_DETECT>(*d)()) {
      chosen = *d;
      break;
    }
  if (!chosen) scr_fatal("unrecognized computer");
  bound = true;
  // The slot table and the driver's list are walked together and must end together.
  int k = 1;
  for (;; ++k) {
    bool slots_end = k > SCR_SLOTS, ops_end = chosen[k] == nullptr;
    if (slots_end && ops_end) break;
    if (slots_end || ops_end) {
      scr_error("table lengths");
      break;
    }
    slot[k] = chosen[k];
  }
  return 1;
}

int16_t scr_colors() { return op<SLOT_COLORS>()(); }
int16_t scr_height() { return op<SLOT_HEIGHT>()(); }
int16_t scr_width() { return op<SLOT_WIDTH>()(); }
double scr_aspect() { return op<SLOT_ASPECT>()(); }
uint16_t scr_rect_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { return op<SLOT_RECT_SIZE>()(x1, y1, x2, y2); }
uint8_t* scr_save_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return op<SLOT_SAVE_RECT>()(buf, x1, y1, x2, y2);
}
uint8_t* scr_restore_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return op<SLOT_RESTORE_RECT>()(buf, x1, y1, x2, y2);
}
void scr_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color) {
  op<SLOT_FILL_RECT>()(x1, y1, x2, y2, color);
}
void scr_fill_rect_shown() {
  machine_active = true;
  machine_display_dirty = true;
}
int16_t scr_get_pixel(int16_t x, int16_t y) { return op<SLOT_GET_PIXEL>()(x, y); }
void scr_put_pixel(int16_t x, int16_t y, int16_t color) { op<SLOT_PUT_PIXEL>()(x, y, color); }
int16_t scr_text_cols() { return op<SLOT_TEXT_COLS>()(); }
void scr_locate(int16_t row, int16_t col) { op<SLOT_LOCATE>()(row, col); }
void scr_clear() { op<SLOT_CLEAR>()(); }
void scr_cursor_off() { op<SLOT_CURSOR_OFF>()(); }
void scr_cursor_on() { op<SLOT_CURSOR_ON>()(); }
void scr_bell() { op<SLOT_BELL>()(); }
const char* scr_name() { return op<SLOT_NAME>()(); }
void scr_exit() { op<SLOT_EXIT>()(); }

uint8_t* scr_key_ahead;

// The report goes out through DOS character output one character at a time
// and calls no driver operation, so it works bound or not.
int16_t scr_error(const char* text) {
  auto put = [](const char* s) {
    for (; *s; ++s) {
      if (*s == '\n') dos_write_char('\r');
      dos_write_char(static_cast<uint8_t>(*s));
    }
  };
  put("\n\nERROR: ");
  put(text);
  put("\n");
  // A key the keyboard layer has already read ahead is taken instead of waiting.
  if (scr_key_ahead && *scr_key_ahead) {
    const uint8_t k = *scr_key_ahead;
    *scr_key_ahead = 0;
    return k;
  }
  return dos_key_wait();
}

void scr_fatal(const char* text) {
  scr_error(text);
  dos_exit(1);
}

const rom_sig machine_id_table[] = {
    {"IBM", 0xFE00E},
    {"COMPAQ", 0xFFFEA},
    {"Corona", 0xFE00F},
    {"Corona", 0xFE01A},
    {"M.P.C.", 0xFDB2D},
    {"Columbia", 0xFF768},
    {"Eagle PC", 0xFFFAA},
    {"Eagle PC", 0xFF810},
    {"Zenith", 0xFB000},
    {"MITSUBISHI", 0xFC02A},
    {"TVS", 0xFE003},
    {"OSM", 0xFFFF5},
    {"OLIVETTI", 0xFC050},
    {"ADDS", 0xFC050},
    {"CROS", 0xFE000},
    {"PCPI", 0xFE00F},
    {"TAVA", 0xFE018},
    {"Tandy", 0xFC02B},
    {"Tandon", 0xFE013},
    {"American", 0xFE004},
    {"STD", 0xFE00E},
    {"STD", 0xFFFEA},
    {"TOMCAT", 0xFE028},
    {"WYSE", 0xFC003},
    {"Hewlett-Packard", 0xF0024},
    {"Morrow", 0xFE073},
    {nullptr, 0},
};

int16_t rom_signature_at(const char* text, uint32_t addr) {
  uint16_t seg = static_cast<uint16_t>(addr >> 4), off = static_cast<uint16_t>(addr & 0xF);
  for (; *text; ++text, ++off)
    if (mem_read(seg, off) != static_cast<uint8_t>(*text)) return 0;
  return 1;
}

int16_t rom_table_match(const rom_sig* table) {
  for (; table->text; ++table)
    if (rom_signature_at(table->text, table->addr)) return 1;
  return 0;
}
