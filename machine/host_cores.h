// The host's processor cores that are free now, for the engine's helper
// threads: no period machine had them, so this is a host service, as the
// machine's counters are.
#pragma once
#include <cstddef>

// The cores besides the one this runs on that no other task keeps busy at
// this moment (0 when the host cannot say): a helper thread on a busy core
// would only take turns with what runs there, and the engine would wait
// for it.
int host_idle_cores();

// Makes the pages of [from, from + bytes) now, writable, in one request to
// the host where it can (the first write to each page would otherwise
// stop the program once a page); false where it cannot, nothing done.
bool host_make_pages(void* from, size_t bytes);
