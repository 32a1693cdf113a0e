// The lane pool: sixteen orbits under way at once in the batch of
// orbit_batch.cpp, and a queue of orbits waiting for a lane. Orbits are
// known by their pixel and their point; a count found goes to the sink the
// caller names, whichever orbit it belongs to, so that no step is wasted.
#pragma once
#include <cstdint>

// Where every count found goes: the pixel, the point and its count.
using lane_sink = void (*)(int16_t px, int16_t py, float cx, float cy, int16_t count);

// Forgets every orbit under way and queued (a new image, another limit).
void lanes_clear();
// Queues the orbit of (cx, cy): at the front (next to take a lane) or at
// the back. A full queue drops the new orbit from the back, or lets its
// last one go for one at the front.
void lanes_queue(int16_t px, int16_t py, float cx, float cy, bool front);
// The count of (cx, cy), stepped in a lane of its own alongside the
// others; `coming` says the orbit may be under way or queued already.
int16_t lanes_count(int16_t px, int16_t py, float cx, float cy, bool coming, int16_t limit, lane_sink sink);
// Steps the lanes, filling them from the queue, until the queue has room
// for `room` more orbits or is empty.
void lanes_make_room(int room, int16_t limit, lane_sink sink);
// Steps the lanes, filling them from the queue, until the queue is empty
// and fewer than half the lanes are busy.
void lanes_drain(int16_t limit, lane_sink sink);
