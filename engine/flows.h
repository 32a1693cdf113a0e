// The create and load/resume flows and the ends of an image.
#pragma once
#include <cstdint>

#include "files/pid_file.h"

void create_image();
void create_flow();
void load_image();
void ask_file_name();
void image_finish();
void image_interrupt();
void image_discard();
void load_flow();       // the load/resume flow, after the item was chosen
void create_picture();  // a new image from image_setup to its end (create_flow's steps 4 to 8)

// The copy an image is written to until it takes the picture's name: the
// first free one of KORVITUS.$$$ and KORVITUS.$01 to $99 (pid_create_new).
extern char copy_name[PID_NEW_NAME_SIZE];

// 1 (the default): every end of an image goes on to the view menu. Tests
// and benchmarks that drive the engine directly set 0.
extern int16_t image_view_menu;
