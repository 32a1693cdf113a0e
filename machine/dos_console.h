// DOS console services (interrupt 21h) and the console device behind them.
#pragma once
#include <cstdint>

void dos_write_char(uint8_t ch);  // 02h: character output
void dos_direct_out(uint8_t ch);  // 06h, DL != FF: direct output; 7 rings
int dos_key_query();              // 06h, DL = FF: key code or -1, no wait, no echo
uint8_t dos_key_wait();           // 07h: key input without echo, waits
// 0Ah: buffered line input of at most `max` characters (19 for the
// program's prompts), echoed, Backspace erases, Enter ends, a bell when the
// line is full. Stores the text zero-terminated; returns its length.
int dos_line_input(char* buf, int max);

// The console device of the machine (the PC BIOS teletype or the Z-100
// console), bound at power-on.
extern void (*console_device)(uint8_t ch);
