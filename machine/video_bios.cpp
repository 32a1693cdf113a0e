// Interrupt 10h: the services the program uses, on the PC machines.
#include "machine/video_bios.h"
#include "machine/cga.h"
#include "machine/machine.h"

// Dispatches on the high byte of AX and keeps the cursor in globals that the Z-100 console also
// moves; a service without a case hands AX back unchanged.
uint8_t video_mode = 3;
uint8_t cursor_row, cursor_col;
bool cursor_shown = true;

uint16_t int10(uint16_t ax, uint16_t bx, uint16_t dx) {
  uint8_t ah = ax >> 8, al = ax & 0xFF;
  if (machine_type == MACHINE_Z100) return ax;  // no PC video BIOS there
  switch (ah) {
    case 0x00: cga_set_mode(al); return static_cast<uint16_t>(video_mode);
    case 0x02:
      cursor_row = static_cast<uint8_t>(dx >> 8);
      cursor_col = static_cast<uint8_t>(dx & 0xFF);
      // Row and column are clamped to the screen: with 80 columns, DX = 1E64h (row 30, column 100)
      // ends as row 24, column 79.
      if (cursor_row > 24) cursor_row = 24;
      if (cursor_col >= cga_text_cols()) cursor_col = static_cast<uint8_t>(cga_text_cols() - 1);
      machine_display_dirty = true;
      return ax;
    case 0x03: return ax;
    case 0x0E: cga_teletype(al); return ax;
    case 0x0F: (void)bx; return static_cast<uint16_t>((cga_text_cols() << 8) | video_mode);
    default: return ax;
  }
}
