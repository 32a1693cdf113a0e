// The shortest text that reads back as the same float, as std::to_chars
// writes it (the fixed or the scientific form, whichever is shorter, fixed
// on a tie), also where the C++ library has no to_chars for floats (the
// web build's).
#pragma once
#include <string>

std::string float_shortest(float v);
// The same without to_chars, from printf's digits (tests hold the two equal).
std::string float_shortest_printf(float v);
