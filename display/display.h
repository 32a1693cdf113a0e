// The driver slot table: every screen operation of the program goes through
// it, bound once by scr_setup to the first driver that accepts the machine.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

using scr_op = void (*)();

// Slot order of a driver's operation list; entry 0 is its detection.
enum scr_slot_index {
  SLOT_DETECT = 0,
  SLOT_COLORS = 1,
  SLOT_HEIGHT,
  SLOT_WIDTH,
  SLOT_ASPECT,
  SLOT_RECT_SIZE,
  SLOT_SAVE_RECT,
  SLOT_RESTORE_RECT,
  SLOT_FILL_RECT,
  SLOT_GET_PIXEL,
  SLOT_PUT_PIXEL,
  SLOT_TEXT_COLS,
  SLOT_LOCATE,
  SLOT_CLEAR,
  SLOT_CURSOR_OFF,
  SLOT_CURSOR_ON,
  SLOT_BELL,
  SLOT_NAME,
  SLOT_EXIT,
  SCR_SLOTS = 18
};

// The types of the operations, as each driver defines them.
using scr_detect_fn = int (*)();
using scr_int_fn = int16_t (*)();
using scr_aspect_fn = double (*)();
using scr_rect_size_fn = uint16_t (*)(int16_t, int16_t, int16_t, int16_t);
using scr_save_fn = uint8_t* (*)(uint8_t*, int16_t, int16_t, int16_t, int16_t);
using scr_fill_fn = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t);
using scr_get_pixel_fn = int16_t (*)(int16_t, int16_t);
using scr_put_pixel_fn = void (*)(int16_t, int16_t, int16_t);
using scr_locate_fn = void (*)(int16_t, int16_t);
using scr_void_fn = void (*)();
using scr_name_fn = const char* (*)();

// The type of each slot's operation, in slot order.
using scr_slot_types =
    std::tuple<scr_detect_fn, scr_int_fn, scr_int_fn, scr_int_fn, scr_aspect_fn, scr_rect_size_fn, scr_save_fn,
               scr_save_fn, scr_fill_fn, scr_get_pixel_fn, scr_put_pixel_fn, scr_int_fn, scr_locate_fn, scr_void_fn,
               scr_void_fn, scr_void_fn, scr_void_fn, scr_name_fn, scr_void_fn>;
static_assert(std::tuple_size_v<scr_slot_types> == SCR_SLOTS + 1);
template <int slot>
using scr_slot_fn = std::tuple_element_t<slot, scr_slot_types>;

// The operation in a slot of a list, as the slot's type.
template <int slot>
scr_slot_fn<slot> scr_op_at(const scr_op* list) {
  return reinterpret_cast<scr_slot_fn<slot>>(list[slot]);
}

// A driver's operation list: its detection and its 18 operations in slot
// order, each of which must have its slot's type, and the end mark.
using scr_op_list = std::array<scr_op, SCR_SLOTS + 2>;
template <int slot, typename F>
scr_op scr_entry(F f) {
  static_assert(std::is_same_v<F, scr_slot_fn<slot>>, "an operation of another slot's type");
  return reinterpret_cast<scr_op>(f);
}
template <typename... F>
scr_op_list scr_driver_ops(F... ops) {
  static_assert(sizeof...(F) == SCR_SLOTS + 1, "a detection and 18 operations");
  return [&]<std::size_t... slot>(std::index_sequence<slot...>) {
    return scr_op_list{scr_entry<static_cast<int>(slot)>(ops)..., nullptr};
  }
  (std::index_sequence_for<F...>{});
}

// Driver list: operation lists (each ended by nullptr) ended by nullptr.
extern const scr_op* const* scr_driver_list;
extern const scr_op* const scr_default_drivers[];

int16_t scr_setup();
int16_t scr_colors();
int16_t scr_height();
int16_t scr_width();
double scr_aspect();
uint16_t scr_rect_size(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint8_t* scr_save_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint8_t* scr_restore_rect(uint8_t* buf, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void scr_fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t color);
// In place of scr_fill_rect of a rectangle on the screen whose pixels all
// show `color` already: nothing is drawn, but the machine sees a draw, as
// it would see that fill's.
void scr_fill_rect_shown();
int16_t scr_get_pixel(int16_t x, int16_t y);
void scr_put_pixel(int16_t x, int16_t y, int16_t color);
int16_t scr_text_cols();
void scr_locate(int16_t row, int16_t col);
void scr_clear();
void scr_cursor_off();
void scr_cursor_on();
void scr_bell();
const char* scr_name();
void scr_exit();

// The driver layer's own report: "\n\nERROR: ", the text, "\n", then a key
// without echo, whose code is returned. scr_fatal then ends with code 1.
int16_t scr_error(const char* text);
// Where the keyboard layer keeps a key it has read ahead (its pending key,
// 0 = none): the report takes that key instead of waiting for one. Bound
// by the program before it sets up the display; none before.
extern uint8_t* scr_key_ahead;
[[noreturn]] void scr_fatal(const char* text);

// Returns the slot table to its unbound state (for tests that bind twice).
void scr_unbind();

// Machine identification by ROM signature.
struct rom_sig {
  const char* text;
  uint32_t addr;
};
extern const rom_sig machine_id_table[];  // 26 rows, then {nullptr, 0}
int16_t rom_signature_at(const char* text, uint32_t addr);
int16_t rom_table_match(const rom_sig* table);
