// What every front end leaves behind: KORVITUS_TRANSCRIPT, KORVITUS_SCREEN
// and KORVITUS_STATS.
#pragma once
#include <cstdint>
#include <string>
#include "frontend/png_file.h"
#include "machine/screen.h"

void outputs_open();                    // reads the variables, opens the transcript
void outputs_console_byte(uint8_t b);   // one console byte to the transcript
void outputs_power_off(int code);       // screen (codes 0, 1, 3) and stats
