// The note the program leaves with the machine about its screen, so that
// the PNGs taken of it carry the view and the picture data file behind it.
#pragma once

// A new image is being computed or redrawn: its parameter record, no file.
void note_picture_computing();
// The view menu of an image begins: the picture data file of the image's
// name is noted with it when it draws exactly what the screen shows.
void note_picture_shown();
// The screen no longer shows an image.
void note_picture_gone();
