// The view menu on a bar over the picture, and the zoom box.
#pragma once
#include <cstdint>

void view_menu();
void view_menu_items();

// Zooms do not nest images: the outermost view menu runs the image each
// zoom asks for, one after the other, and the view menu of such an image
// only records the request and returns.
extern int16_t view_depth;    // view menus running now
extern int16_t zoom_pending;  // a zoom has set a new view to compute
void zoom_request();
