// Telling a program that waits for a key from one that computes, the same
// way in every front end.
#pragma once
#include "machine/machine.h"

// The program waits for a key once it has made this many empty queries in
// a row with nothing drawn, written or sent between them.
constexpr int idle_queries = 64;

struct idle_watch {
  int empty_run = 0;
  // One empty query: true when the program is waiting for a key.
  bool empty_query() {
    if (machine_active) {
      machine_active = false;
      empty_run = 0;
    }
    if (empty_run < idle_queries) ++empty_run;
    return empty_run >= idle_queries;
  }
  void key_given() { empty_run = 0; }
};
