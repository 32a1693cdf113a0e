// The menu bar over the picture: the top 20 pixel rows, kept in bar_buf
// while a view menu runs so that whatever is drawn there can be taken away.
#pragma once
#include <cstdint>

constexpr int16_t bar_last_row = 19;  // the line under the bar

extern uint8_t* bar_buf;
// Allocates bar_buf, once at start.
void bar_buf_alloc();

void bar_save();
void bar_restore();
void bar_clear();
