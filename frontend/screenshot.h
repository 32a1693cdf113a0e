// The screenshot of the window's F12 and of the web page's button: the
// shown picture at the 4:3 shape of the display, as an indexed image.
#pragma once
#include "machine/screen.h"

// The size of the screenshot.
constexpr int shot_width = 1280, shot_height = 960;

// Nearest-neighbour scaling of the indexed picture to the screenshot's size.
screen_image screenshot_scaled(const screen_image& shown);
