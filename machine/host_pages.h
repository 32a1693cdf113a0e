// Memory the engine is about to use, made ahead: a host service, as the
// idle cores are.
#pragma once
#include <cstddef>

// Makes the pages of [from, from + bytes) now, writable, in one request to
// the host where it can (the first write to each page would otherwise
// stop the program once a page); false where it cannot, nothing done.
bool host_make_pages(void* from, size_t bytes);
