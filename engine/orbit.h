// The escape-time count of a point: the loop that stops early when the
// float orbit comes back to a state it had before, sixteen orbits stepped
// together, and the plain loop kept for comparison.
#pragma once
#include <cstdint>
#include <cstring>

// One step of the float rules, z <- z^2 + c: the squares and the new x and
// y stored as floats, the sums between them taken in double. True when the
// state before the step has escaped (|z|^2 >= 4); x and y are then of no
// use.
inline bool orbit_step(float& x, float& y, double cx, double cy) {
  const float xx = static_cast<float>(static_cast<double>(x) * x);
  const float yy = static_cast<float>(static_cast<double>(y) * y);
  y = static_cast<float>((static_cast<double>(x) * 2.0) * y + cy);
  x = static_cast<float>((static_cast<double>(xx) - yy) + cx);
  return static_cast<double>(xx) + yy >= 4.0;
}

// The bit pattern of a float.
inline uint32_t orbit_bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// True when the two points are the same, bit for bit.
inline bool orbit_same_point(float ax, float ay, float bx, float by) {
  return orbit_bits(ax) == orbit_bits(bx) && orbit_bits(ay) == orbit_bits(by);
}

// The count of c = (cx, cy) under the float rules of iterate, for the
// given limit. An orbit whose float state (x, y) repeats bit for bit can
// never escape, so its count is the limit; that is found by comparing
// every state with the saved ones. The count is exactly the plain loop's.
int16_t orbit_count(float cx, float cy, int16_t limit);
// The plain loop, every step up to the escape or the limit.
int16_t orbit_count_plain(float cx, float cy, int16_t limit);

// Sixteen orbits stepped together (in vector registers where the processor
// has them): their states as the lanes of the batch. A lane's count is
// exactly the plain loop's.
constexpr int ORBIT_LANES = 16;
struct orbit_batch {
  float x[ORBIT_LANES], y[ORBIT_LANES], cx[ORBIT_LANES], cy[ORBIT_LANES];
  int32_t n[ORBIT_LANES];
  // Bit patterns of the saved, the recent and the far state of each lane.
  uint32_t sx[ORBIT_LANES], sy[ORBIT_LANES], rx[ORBIT_LANES], ry[ORBIT_LANES], fx[ORBIT_LANES], fy[ORBIT_LANES];
  int32_t rounds[ORBIT_LANES];
  int32_t phase = 0;
  uint32_t active = 0;  // lanes with an orbit under way
};
// Starts the orbit of (cx, cy) in lane k.
void orbit_batch_load(orbit_batch& b, int k, float cx, float cy);
// An orbit under way, lifted out of its lane to go on in a lane of
// another batch: where the batch is in its round only decides which
// states are saved, so how soon a cycle is seen, never the count.
struct orbit_lane {
  float x, y, cx, cy;
  int32_t n;
  uint32_t sx, sy, rx, ry, fx, fy;
  int32_t rounds;
};
// Lane k's orbit, taken out of the batch (the lane is free then).
orbit_lane orbit_batch_lift(orbit_batch& b, int k);
// The orbit goes on in lane k.
void orbit_batch_place(orbit_batch& b, int k, const orbit_lane& o);
// Steps the active lanes until at least one has its count: returns the
// lanes done (no longer active) with their counts in count[lane]; 0 when
// no lane is active.
uint32_t orbit_batch_run(orbit_batch& b, int16_t limit, int16_t* count);
// The kernels that can step the batch: its lanes one by one in a loop (on
// any processor), or in vector registers with AVX2 and FMA, or with
// AVX-512. Every kernel gives every lane exactly the plain loop's count.
enum orbit_kernel : int16_t { ORBIT_LANE_LOOP, ORBIT_AVX2, ORBIT_AVX512, ORBIT_KERNELS };
// True when this processor (and this build) can run the kernel.
bool orbit_kernel_available(orbit_kernel kernel);
// The best kernel this processor can run.
orbit_kernel orbit_best_kernel();
// The kernel the batch runs: the best at the start; tests and benchmarks
// may choose any available one.
extern orbit_kernel orbit_batch_kernel;

// Steps the loops of this thread really ran since it started, with those
// that helper threads ran for it (iterate counts the plain loop's steps in
// machine_stats.iterations), for benchmarks.
extern thread_local uint64_t orbit_steps;
