// What the parts of the tracer share among themselves.
#pragma once
#include <cstdint>

// The pass is being tried out without drawing, writing or polling; the
// value says whether the trial runs the tracer with its mends or without.
enum trace_trial_mode : int16_t { TRIAL_NONE = 0, TRIAL_UNMENDED = 1, TRIAL_MENDED = 2 };
extern int16_t trace_trial;

// Thrown inside a trial when the pass would stop the program or never end.
struct trace_trial_failed {};

// The store's calling pattern on the list of a finger: pe_cursor loaded
// from the finger, one operation, the finger stored back.
// True when the list holds pe_cur's twin; pe_cursor is then on it.
bool twin_in(int16_t& finger);
// Takes the element at pe_cursor out of the list; it becomes pe_cur.
void take_out(int16_t& finger);
// Takes the element at pe_cursor out of the list and releases it.
void drop(int16_t& finger);
// Takes the list's smallest element out; it becomes pe_cur.
void take_first(int16_t& finger);
// Moves the finger, and pe_cursor, onto the list's smallest element.
void finger_first(int16_t& finger);

// A pair element for the tracer (a trial that would run out fails).
void trace_alloc();
void trace_clone();  // pair_clone of pe_cmp_a
// Inserts pe_cur into the list whose finger is given. A duplicate stops the
// unmended tracer, fails an unmended trial, and is otherwise dropped
// (released; false returned).
bool trace_insert(int16_t& finger);
// One step of the tracing loop; false when the pass is over.
bool trace_step();
// Counts a step of the pass; a pass that runs far past any sound length
// fails its trial or, in a real run, is given up.
void trace_count_step();
void trace_pass_begin();
// Called by start_pass once oldopl holds the new seeds.
void trace_check_peak_seeds();
// Runs the rest of the pass as a trial in the given mode and puts the pair
// store, the tracer's and the evaluation's registers back as they were;
// true when the pass would complete.
bool trace_pass_completes(trace_trial_mode mode);
