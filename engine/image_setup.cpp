// The set-up every image goes through before it is computed: the temporary
// copy with its parameter block, the pixel scale, the empty cache and the
// first block size.
#include "engine/eval.h"

#include "display/display.h"
#include "engine/eval_ahead.h"
#include "engine/flows.h"
#include "engine/pair_store.h"
#include "files/param_form.h"
#include "files/pid_file.h"
#include "machine/crt.h"
#include "shell/shell.h"
#include "view/picture_note.h"

void image_setup() {
  pair_pool_reset();
  pid_create_new("KORVITUS.$$$", copy_name);
  save_mode = 1;
  con_puts("Saving copy to file.\n");
  param_form();

  center_x = static_cast<float>((static_cast<double>(x_max) + x_min) / 2);
  center_y = static_cast<float>((static_cast<double>(y_max) + y_min) / 2);
  step_x = static_cast<float>((static_cast<double>(x_max) - x_min) / (scr_width() - 1));
  step_y = static_cast<float>((static_cast<double>(y_max) - y_min) / (scr_height() - 1));

  put_line("WARNING: 16-bit binary after ^Z ->");
  put_eof_word();
  txt_clear();
  scr_cursor_off();
  cache_clear();
  eval_ahead_forget();  // the counts kept go with the point cache
  eval_ahead_screen(scr_width(), scr_height());

  int16_t size = 1;
  while (size < scr_width() || size < scr_height()) size = static_cast<int16_t>(size * 2);
  set_block_size(size);
  note_picture_computing();
}
