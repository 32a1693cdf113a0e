// The shortest text of a float without to_chars (the web build's library
// has none for floats) is to_chars's text, byte for byte.
#include "frontend/float_text.h"
#include <gtest/gtest.h>
#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The reference text: without a format or precision, to_chars gives the shortest digits that read
// back as the same float. It writes no terminator, so r.ptr marks the end.
std::string by_to_chars(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

TEST(FloatText, TheViewsOfPicturesAndTheEdgesOfTheFloats) {
  // The notation depends on length, with ties going to fixed: 0.001 stays as it is, while 1e-4f
  // becomes 1e-04, shorter than 0.0001. The sign of -0.0f must survive too.
  const float cases[] = {-2.375f,
                         0.875f,
                         -1.21875f,
                         1.0f,
                         -2.5f,
                         0.1f,
                         -0.7436502f,
                         0.1318255f,
                         1e-5f,
                         1e-4f,
                         123456789.0f,
                         1e10f,
                         0.0f,
                         -0.0f,
                         3.4028235e38f,
                         1.17549435e-38f,
                         1e-45f,
                         100.0f,
                         1234.5f,
                         0.001f,
                         1e7f,
                         12345678.0f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  for (float v : cases) EXPECT_EQ(float_shortest_printf(v), by_to_chars(v)) << by_to_chars(v);
}

TEST(FloatText, AnyFloatAtAll) {
  std::mt19937 rng(24);
  for (int k = 0; k < 200000; ++k) {
    // Random bits, not random values, reach each sign and exponent equally, subnormals and
    // infinities included.
    const uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (v != v) continue;  // NaN payloads are beyond either's promise
    // ASSERT stops at the first mismatch; the bits identify the float exactly.
    ASSERT_EQ(float_shortest_printf(v), by_to_chars(v)) << bits;
  }
  // Numbers of the size a view has.
  std::uniform_real_distribution<float> plane(-3.0f, 3.0f);
  // Fewer than one in twenty random bit patterns lies between 0.001 and 3 in size, hence this
  // second pass.
  for (int k = 0; k < 200000; ++k) {
    const float v = plane(rng);
    ASSERT_EQ(float_shortest_printf(v), by_to_chars(v)) << v;
  }
}

}  // namespace
