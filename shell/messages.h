// Messages and the two ways on after an error: the alert and the fatal stop.
#pragma once
#include <cstdint>

void any_key_wait();
void alert_wait();
[[noreturn]] void fatal_error();
void* alloc_or_die(uint16_t size);
