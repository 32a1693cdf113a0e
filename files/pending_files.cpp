// Interim definitions until the file subsystem lands; its owner deletes
// this file (or the entries it replaces) as the real code arrives.
#include "files/param_form.h"
#include "machine/crt.h"
#include "shell/messages.h"

#define PENDING { con_puts("\nnot built yet"); fatal_error(); }
float screen_info[2], color_info[2], bits_per_pixel, menu_bar_height;
float x_min, x_max, y_min, y_max;
int16_t image_colors, level_color[16], contour[16], max_iter;
int16_t load_mode, save_mode, form_error, field_selected, field_index;
void param_form() PENDING
void param_edit() PENDING
void param_load_cfg() {}
void param_menu() {}
