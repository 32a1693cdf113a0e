// The picture data file: header, text lines, the ^Z word and the four value
// streams; the same open and line operations serve KORVITUS.CFG.
#pragma once
#include <cstdint>

extern const char* out_name;
extern const char* in_name;
extern char line_buf[80];
extern int16_t rev1_input;
extern int16_t open_failed;
extern int16_t block_size, block_mask, block_shift;

extern const char pid_header_rev1[];

// No picture data file the program writes comes near this size: the
// Z-100's eleven passes have about 192,000 blocks, the interruption section
// at most 32,767 pairs, and no value takes more than 136 bits (every escape
// of its coder and the widest field), some 14 MB in all.
constexpr long PID_LARGEST_FILE = 16L << 20;  // "KORVITUS FILE FORMAT REV. 1 . "

// The six pair lists of an interruption section, in the order it holds them.
constexpr int PID_LISTS = 6;
constexpr const char* pid_list_names[PID_LISTS] = {"oldopl", "ucopl", "oplt", "fpl", "apl", "opl"};

void pid_create();
// pid_create for a temporary file: a file that did not exist before, under
// the first free one of `base` (such as KORVITUS.$$$, 12 characters with
// its extension) and the names with the last two characters of the
// extension replaced by 01 to 99 (KORVITUS.$01 ...), so that two programs
// working in one directory never share one and nothing is written through
// a link planted there. The name chosen goes to `name`, and out_name
// points to it. fatal_error when none can be created.
constexpr int PID_NEW_NAME_SIZE = 13;
void pid_create_new(const char* base, char name[PID_NEW_NAME_SIZE]);
void pid_open();
// pid_open without a word on the console: 0 when the file is open and its
// header accepted, 1 when it cannot be opened, 2 when its header is refused
// (the file is then closed). Sets rev1_input and open_failed alike.
int16_t pid_open_quiet();
// Bytes taken from the input file since it was opened, and whether a read
// went past its end (the missing bytes read as 0xFF).
long pid_input_offset();
bool pid_input_ended();
void pid_finish();          // flush_bits, then close the output file
bool pid_output_failed();   // a write to the output file has failed
void pid_close_input();     // plain close of the input file (if open)
void pid_discard_output();  // close the output file without flushing
void put_line(const char* text);
void put_eof_word();
void get_line();
int16_t get_raw_word();
void set_block_size(int16_t b);
void put_x(int16_t x);
void put_y(int16_t y);
void put_value(int16_t v);
void put_control(int16_t v);
int16_t get_x();
int16_t get_y();
int16_t get_value();
int16_t get_control();
