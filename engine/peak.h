// The peak search: hill-climbing on the iteration count from the centre.
#pragma once

void find_peak();

extern float line_x0, line_y0, line_ux, line_uy, line_t;
extern float search_step, best_t, best_count;
extern float cycle_x0, cycle_y0;

void view_count();
void probe_point();
void line_point();
void line_probe();
void line_search();
