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
// plane, 225 rows of 80 bytes each); and the rows of the planes' lines
// written since the last call brought into such a copy, those that differ
// becoming pieces of `change`.
void z100_planes_copy(std::vector<uint8_t>& packed);
constexpr size_t z100_packed_size = 3 * 80 * 225;
void z100_planes_refresh(std::vector<uint8_t>& packed, screen_change& change);
// The picture of packed planes: 640 x 225, colour = C000 bit + 2 x D000
// bit + 4 x E000 bit.
void z100_picture(const std::vector<uint8_t>& packed, screen_image& out);
// True when packed planes show these 640 x 225 pixels (as z100_picture
// gives them).
bool z100_packed_show(const std::vector<uint8_t>& packed, const uint8_t* pixels);
// The console cursor, when it is shown, into a picture of the screen.
void z100_draw_cursor(screen_image& out);
