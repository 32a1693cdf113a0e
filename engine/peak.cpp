// The peak search: hill-climbing on the iteration count from the centre of
// the view, with line searches along alternating directions. Every probed
// point inside the view is plotted, so the search shows on the screen.
#include "engine/peak.h"

#include <cmath>

#include "display/display.h"
#include "engine/eval.h"
#include "files/param_form.h"
#include "machine/crt.h"

float line_x0, line_y0, line_ux, line_uy, line_t;
float search_step, best_t, best_count;
float cycle_x0, cycle_y0;

void view_count() {
  if (x_min > eval.cur_cx || eval.cur_cx > x_max || y_min > eval.cur_cy || eval.cur_cy > y_max)
    eval.iter_count = 0;
  else
    iterate();
}

void probe_point() {
  view_count();
  point_to_pixel();
  if (eval.iter_count != 0) scr_put_pixel(eval.cur_px, eval.cur_py, static_cast<int16_t>(scr_colors() - 1));
}

void line_point() {
  eval.cur_cx = static_cast<float>(static_cast<double>(line_t) * line_ux + line_x0);
  eval.cur_cy = static_cast<float>(static_cast<double>(line_t) * line_uy + line_y0);
}

void line_probe() {
  line_point();
  point_to_pixel();
  probe_point();
}

// The count at parameter t of the current line.
static float probe_at(float t) {
  line_t = t;
  line_probe();
  return eval.iter_count;
}

void line_search() {
  if (!(best_count > 0)) return;
  // A narrowing that ends with the bracket on the best point leaves a step
  // of 0, which the widening below would double for ever: such a search
  // cannot move the point, so it ends at once, like one without a count.
  if (search_step == 0) return;
  float a, b, ca, cb;
  for (;;) {
    a = static_cast<float>(static_cast<double>(best_t) + search_step);
    ca = probe_at(a);
    b = static_cast<float>(static_cast<double>(best_t) - search_step);
    cb = probe_at(b);
    if (!(cb >= best_count || ca >= best_count)) break;
    search_step = static_cast<float>(static_cast<double>(search_step) * 2);
  }
  for (;;) {
    search_step = static_cast<float>(static_cast<double>(a) - best_t);
    if (!(best_count < max_iter) || search_step < static_cast<double>(step_x) / 4 || best_t != 0) break;
    const float m1 = static_cast<float>((static_cast<double>(b) + best_t) / 2);
    const float c1 = probe_at(m1);
    if (c1 > best_count) {
      a = best_t;
      ca = best_count;
      best_t = m1;
      best_count = c1;
      continue;
    }
    const float m2 = static_cast<float>((static_cast<double>(best_t) + a) / 2);
    const float c2 = probe_at(m2);
    if (c2 > best_count) {
      b = best_t;
      cb = best_count;
      best_t = m2;
      best_count = c2;
      continue;
    }
    if (best_count > c1 && best_count > c2) {
      b = m1;
      cb = c1;
      a = m2;
      ca = c2;
      continue;
    }
    break;
  }
  (void)ca;
  (void)cb;
  line_t = best_t;
  line_point();
  point_to_pixel();
}

// One line search from the current point along the current direction.
static void search_from_here() {
  line_x0 = eval.cur_cx;
  line_y0 = eval.cur_cy;
  best_t = 0;
  line_search();
}

void find_peak() {
  con_puts("searching for peak\n");
  line_ux = 1;
  line_uy = 0;
  eval.cur_cx = center_x;
  eval.cur_cy = center_y;
  point_to_pixel();
  pixel_to_point();
  search_step = static_cast<float>((static_cast<double>(x_max) - x_min) / 4);
  probe_point();
  best_count = eval.iter_count;
  for (;;) {
    cycle_x0 = eval.cur_cx;
    cycle_y0 = eval.cur_cy;
    search_from_here();
    const float turned_x = -line_uy, turned_y = line_ux;
    line_ux = turned_x;
    line_uy = turned_y;
    search_from_here();
    line_ux = static_cast<float>(static_cast<double>(eval.cur_cx) - cycle_x0);
    line_uy = static_cast<float>(static_cast<double>(eval.cur_cy) - cycle_y0);
    const double length = std::sqrt(static_cast<double>(line_ux) * line_ux + static_cast<double>(line_uy) * line_uy);
    if (length == 0) break;
    line_ux = static_cast<float>(line_ux / length);
    line_uy = static_cast<float>(line_uy / length);
  }
  eval.iter_count = crt_trunc16(best_count);
  level_of_count();
}
