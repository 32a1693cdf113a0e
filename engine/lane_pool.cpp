// The lane pool. The point the tracer asks for takes a free lane at once
// (there is one: every run ends with a lane done); the points expected
// next wait in the queue and fill the lanes as they come free, so that the
// vector registers have orbits to step while the asked one runs. Orbits
// still under way when it is done wait in their lanes, state and all, for
// the next request.
#include "engine/lane_pool.h"

#include "engine/orbit.h"

namespace {

struct lane_job {
  int16_t px, py;
  float cx, cy;
};

constexpr int QUEUE_SIZE = 256;
orbit_batch lanes;
int16_t lane_px[ORBIT_LANES], lane_py[ORBIT_LANES];
lane_job queue[QUEUE_SIZE];
int queue_head, queue_count;

void put_in_lane(int k, const lane_job& j) {
  orbit_batch_load(lanes, k, j.cx, j.cy);
  lane_px[k] = j.px;
  lane_py[k] = j.py;
}

lane_job& queued(int i) { return queue[static_cast<unsigned>(queue_head + i) % QUEUE_SIZE]; }

void push(const lane_job& j, bool front) {
  if (!front) {
    if (queue_count < QUEUE_SIZE) queued(queue_count++) = j;
    return;
  }
  if (queue_count == QUEUE_SIZE) --queue_count;
  queue_head = (queue_head + QUEUE_SIZE - 1) % QUEUE_SIZE;
  ++queue_count;
  queue[queue_head] = j;
}

lane_job pop_at(int i) {
  const lane_job j = queued(i);
  for (; i > 0; --i) queued(i) = queued(i - 1);
  queue_head = (queue_head + 1) % QUEUE_SIZE;
  --queue_count;
  return j;
}

bool is_active(int k) { return lanes.active >> k & 1; }

void fill_free_lanes() {
  for (uint32_t free = ~lanes.active & ((1u << ORBIT_LANES) - 1); free != 0 && queue_count > 0; free &= free - 1)
    put_in_lane(__builtin_ctz(free), pop_at(0));
}

// One run of the batch; every count found goes to the sink. Returns the
// lanes done.
uint32_t run_once(int16_t limit, lane_sink sink, int16_t* counts) {
  fill_free_lanes();
  const uint32_t done = orbit_batch_run(lanes, limit, counts);
  for (uint32_t left = done; left != 0; left &= left - 1) {
    const int k = __builtin_ctz(left);
    sink(lane_px[k], lane_py[k], lanes.cx[k], lanes.cy[k], counts[k]);
  }
  return done;
}

// The lane of (cx, cy): found in the lanes, or taken from the queue, or
// started.
int lane_for(int16_t px, int16_t py, float cx, float cy, bool coming, int16_t limit, lane_sink sink) {
  lane_job j{px, py, cx, cy};
  if (coming) {
    for (int k = 0; k < ORBIT_LANES; ++k)
      if (is_active(k) && lane_px[k] == px && lane_py[k] == py && orbit_same_point(lanes.cx[k], lanes.cy[k], cx, cy))
        return k;
    for (int i = 0; i < queue_count; ++i)
      if (queued(i).px == px && queued(i).py == py && orbit_same_point(queued(i).cx, queued(i).cy, cx, cy)) {
        j = pop_at(i);
        break;
      }
  }
  int16_t counts[ORBIT_LANES];
  while (lanes.active == (1u << ORBIT_LANES) - 1) run_once(limit, sink, counts);
  int k = 0;
  while (is_active(k)) ++k;
  put_in_lane(k, j);
  return k;
}

}  // namespace

void lanes_clear() {
  lanes.active = 0;
  queue_head = queue_count = 0;
}

void lanes_queue(int16_t px, int16_t py, float cx, float cy, bool front) { push({px, py, cx, cy}, front); }

int16_t lanes_count(int16_t px, int16_t py, float cx, float cy, bool coming, int16_t limit, lane_sink sink) {
  const int mine = lane_for(px, py, cx, cy, coming, limit, sink);
  int16_t counts[ORBIT_LANES];
  while (!(run_once(limit, sink, counts) >> mine & 1)) {
  }
  return counts[mine];
}

void lanes_make_room(int room, int16_t limit, lane_sink sink) {
  int16_t counts[ORBIT_LANES];
  while (queue_count > 0 && queue_count > QUEUE_SIZE - room) run_once(limit, sink, counts);
}

void lanes_drain(int16_t limit, lane_sink sink) {
  int16_t counts[ORBIT_LANES];
  while (queue_count > 0 || __builtin_popcount(lanes.active) >= ORBIT_LANES / 2) run_once(limit, sink, counts);
}
