// The create and load/resume flows and the ends of an image.
#pragma once

void create_image();
void create_flow();
void load_image();
void ask_file_name();
void image_finish();
void image_interrupt();
void image_discard();
