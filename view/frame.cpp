// A frame is four edges, top, right, left, bottom, each stopping one pixel
// short where the next begins: every frame pixel is in exactly one edge, so
// no corner is painted over before it has been saved.
#include "view/frame.h"

#include "display/display.h"
#include "shell/messages.h"

uint8_t* frame_buf;

namespace {

struct frame_edge {
  int16_t x0, y0, x1, y1;
};

void frame_edges(int16_t x0, int16_t y0, int16_t x1, int16_t y1, frame_edge edge[4]) {
  edge[0] = {x0, y0, static_cast<int16_t>(x1 - 1), y0};
  edge[1] = {x1, y0, x1, static_cast<int16_t>(y1 - 1)};
  edge[2] = {x0, static_cast<int16_t>(y0 + 1), x0, y1};
  edge[3] = {static_cast<int16_t>(x0 + 1), y1, x1, y1};
}

}  // namespace

uint16_t frame_size(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  frame_edge edge[4];
  frame_edges(x0, y0, x1, y1, edge);
  uint16_t size = 0;
  for (const frame_edge& e : edge) size += scr_rect_size(e.x0, e.y0, e.x1, e.y1);
  return size;
}

uint8_t* edge_save_fill(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t color) {
  pos = scr_save_rect(pos, x0, y0, x1, y1);
  scr_fill_rect(x0, y0, x1, y1, color);
  return pos;
}

uint8_t* frame_draw(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t color) {
  frame_edge edge[4];
  frame_edges(x0, y0, x1, y1, edge);
  for (const frame_edge& e : edge) pos = edge_save_fill(pos, e.x0, e.y0, e.x1, e.y1, color);
  return pos;
}

uint8_t* frame_restore(uint8_t* pos, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  frame_edge edge[4];
  frame_edges(x0, y0, x1, y1, edge);
  for (const frame_edge& e : edge) pos = scr_restore_rect(pos, e.x0, e.y0, e.x1, e.y1);
  return pos;
}

// Room for the box's two frames: every box lies within the screen, so two
// frames around the whole screen are always enough.
void frame_buf_alloc() {
  uint16_t size = frame_size(0, 0, scr_width() - 1, scr_height() - 1);
  frame_buf = static_cast<uint8_t*>(alloc_or_die(static_cast<uint16_t>(2 * size)));
}
