// The Zenith Z-100 with colour video: three bit planes at C000, D000 and
// E000 (640 x 225, eight colours), port 0xD8, and the console that draws
// its text into the planes and takes escape sequences.
#pragma once
#include <cstdint>
#include <vector>
#include "machine/screen.h"

// Power-on, the planes being blank: the console bound as console_device,
// cursor home and shown, the 25th line off.
void z100_power_on();

// The console device: one byte as DOS hands it on.
void z100_console(uint8_t ch);
// Whether the 25th text line is on (ESC x 1 / ESC y 1).
extern bool z100_line25;

// Offset of pixel row y (0..224) within a plane: rows come in groups of 9
// in 2048-byte blocks of 16 slots of 128 bytes.
inline uint16_t z100_plane_row(int y) { return static_cast<uint16_t>(((y / 9) * 16 + y % 9) * 128); }

// The rows of the three planes that make the picture, packed (plane by
// plane, 225 rows of 80 bytes each), and whether the planes still hold them.
void z100_planes_copy(std::vector<uint8_t>& packed);
bool z100_planes_same(const std::vector<uint8_t>& packed);
// The picture of packed planes: 640 x 225, colour = C000 bit + 2 x D000
// bit + 4 x E000 bit.
void z100_picture(const std::vector<uint8_t>& packed, screen_image& out);
// True when the planes show these 640 x 225 pixels (as z100_picture gives
// them), read in place.
bool z100_planes_show(const uint8_t* pixels);
// The console cursor, when it is shown, into a picture of the screen.
void z100_draw_cursor(screen_image& out);
