#include "frontend/float_text.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <version>
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#include <charconv>
#define KORVITUS_FLOAT_TO_CHARS 1
#endif

std::string float_shortest_printf(float v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The fewest significant digits that read back as v, from "%.*e".
  char sci[40];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v));
    if (std::strtof(sci, nullptr) == v) break;
  }
  // The digits and the exponent of that text, written out in both forms.
  std::string mantissa, sign;
  const char* p = sci;
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  const int exponent = std::atoi(p + 1);
  const int n = static_cast<int>(mantissa.size());
  std::string scientific = sign + mantissa.substr(0, 1) + (n > 1 ? "." + mantissa.substr(1) : "") + "e" +
                           (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
                           std::to_string(std::abs(exponent));
  std::string fixed = sign;
  if (exponent >= n - 1) {
    // No fraction: the float is a whole number then, and the fixed form
    // writes all its digits exactly.
    char whole[48];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
    fixed += whole;
  } else if (exponent >= 0) {
    fixed += mantissa.substr(0, static_cast<size_t>(exponent + 1)) + "." +
             mantissa.substr(static_cast<size_t>(exponent + 1));
  } else {
    fixed += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
  }
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

std::string float_shortest(float v) {
#ifdef KORVITUS_FLOAT_TO_CHARS
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
#else
  return float_shortest_printf(v);
#endif
}
