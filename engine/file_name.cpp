// The file-name dialog: the listing of the picture data files and the entry
// of a new picture name.
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "engine/flows.h"
#include "machine/crt.h"
#include "machine/dos_console.h"
#include "machine/dos_files.h"
#include "machine/dos_process.h"
#include "shell/program.h"
#include "shell/shell.h"

// Why the typed name cannot be a picture name, or null when it can. The
// name must stay a plain file of the current directory: no path, no drive.
static const char* name_refusal(const char* line, char* text, int text_size) {
  if (std::strchr(line, '.') != nullptr) return "'.' not allowed.";
  for (const char* p = line; *p != 0; ++p) {
    if (!dos_name_char(*p)) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c > ' ' && c < 127)
        snprintf(text, text_size, "'%c' not allowed.", *p);
      else
        snprintf(text, text_size, "character %d not allowed.", c);
      return text;
    }
  }
  if (std::strlen(line) > 8) return "8 characters at most.";
  return nullptr;
}

void ask_file_name() {
  txt_clear();
  con_puts("directory of PIcture Data files\n");
  const char* comspec = dos_getenv("COMSPEC");
  if (comspec == nullptr) comspec = "";
  if (dos_exec(comspec, "/cdir *.pid") != 0) con_printf("couldn't run COMSPEC=%s", comspec);
  con_puts("\n");
  for (;;) {
    con_printf("Present file name is '%s'\n", pic_name);
    con_puts(" To use same name just type <return>\n\n");
    con_puts("New name (no extension) : ");
    char line[20];
    scr_cursor_on();
    dos_line_input(line, 19);
    scr_cursor_off();
    if (line[0] == 0) return;
    char text[40];
    const char* refusal = name_refusal(line, text, sizeof text);
    if (refusal != nullptr) {
      con_puts(refusal);
      continue;
    }
    txt_upper(line);
    std::strcpy(pic_name, line);
    return;
  }
}
