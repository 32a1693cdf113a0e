// The parameter record and the parameter form that shows, edits, loads and
// saves it.
#pragma once
#include <cstdint>

extern float screen_info[2];
extern float color_info[2];
extern float bits_per_pixel;
extern float menu_bar_height;
extern float x_min, x_max, y_min, y_max;
extern int16_t image_colors;
extern int16_t level_color[16];
extern int16_t contour[16];
extern int16_t max_iter;

extern int16_t load_mode, save_mode;
extern int16_t form_error;
extern int16_t field_selected, field_index;

void param_form();
void param_edit();
void param_load_cfg();
void param_menu();

// Form state and the field operations of one walk.
extern float field_value;
extern float new_value;
extern int16_t new_value_pending;
extern const char* field_label;
extern char field_text[40];
extern const char* form_error_text;
void form_field();
void form_hidden();
void form_fixed(float driver_value);
void form_fail(const char* message);

// Reads a decimal number at the start of the text (blanks first); false,
// leaving `out` alone, when there is none or it does not fit a float.
bool param_read_number(const char* text, float& out);
// A value as the walk in save mode keeps it: read back from the text it is
// written as ("%d" or "%f"), which is what a load that copies a file uses.
float param_as_written(float v);
// Whether a file can hold the X range low to high: written with six
// decimals, x max must still be the larger. Deeper views are refused on the
// form and at the zoom, before anything is written.
bool param_x_range_kept(float low, float high);

// Writes the parameter block to KORVITUS.CFG through a temporary file that
// replaces the old file only when it is complete; false (after an alert)
// when the save failed and the old file was left alone.
bool param_save_cfg();
