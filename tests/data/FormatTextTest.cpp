// The result texts must read exactly as printf prints them: FormatText against snprintf itself.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/FormatText.h"
#include "tests/data/RecordFixture.h"

namespace vandrel {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The snprintf text is passed with the value through WithNanSign before comparison; the int
// overload needs no such step.
std::string Printf(const char* format, double value) {
  char buffer[512];
  // 512 bytes hold the widest output here: 1.5e300 under %10.3f prints over 300 digits.
  std::snprintf(buffer, sizeof buffer, format, value);
  return testing::WithNanSign(buffer, value);
}
std::string Printf(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}
// Both overloads call FormatText, so each comparison uses the same argument type that snprintf
// receives.
std::string Format(const char* format, double value) { return FormatText(format, value); }
std::string Format(const char* format, int value) { return FormatText(format, value); }
#pragma GCC diagnostic pop

std::vector<double> Values() {
  std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,     2.5,      0.125,  0.375,
                                0.005,   0.015,   0.025,   9.995,   99.95,    999.5,  0.9995,
                                9.95,    10100.0, 1234.0,  25.3,    123.9,    62.912, 1e-45,
                                1e-300,  1e38,    1.5e300, FLT_MAX, -FLT_MAX, -2.5,   -0.004,
                                -999.95, 11900.0, 0.25,    1e9,     3e10,     2.5e9,  12345.678};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  values.insert(values.end(), {nan, -nan, inf, -inf});
  // Every value a reading can hold goes through a float first; sample them across the range.
  std::mt19937 random(12345);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    // Random 32-bit patterns reinterpreted as floats reach every exponent, including subnormals,
    // infinities and NaNs.
    uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    values.push_back(f);
  }
  std::uniform_real_distribution<double> small(-2000.0, 2000.0);
  // The cast makes each value exactly a float, the form a reading takes.
  for (int i = 0; i < 20000; ++i) values.push_back(static_cast<float>(small(random)));
  // Doubles with all 53 bits, and binary fractions, many of which lie exactly halfway between
  // two printed decimals (0.0625 with three decimals), where the rounding must go to even.
  std::uniform_real_distribution<double> exponent(-12.0, 19.0);
  for (int i = 0; i < 20000; ++i) {
    // Exponents from -12 to 19 spread magnitudes evenly on a log scale, with full 53-bit
    // mantissas.
    const double magnitude = std::pow(10.0, exponent(random));
    values.push_back(i % 2 == 0 ? magnitude : -magnitude);
  }
  // Each k/2048 is an exact binary fraction: 256/2048 is 0.125, halfway between 0.12 and 0.13
  // under %1.2f, and must print 0.12.
  for (int k = -5000; k <= 5000; ++k) values.push_back(k / 2048.0);
  return values;
}

TEST(FormatText, FloatingConversionsReadExactlyAsPrintf) {
  const char* formats[] = {"%1.0f",     "%2.0f",   "%3.0f",  "%1.2f", "%2.1f",
                           "%3.0f kOm", "x%2.1fy", "%10.3f", "%.0f|"};
  for (double value : Values())
    for (const char* format : formats)
      ASSERT_EQ(Format(format, value), Printf(format, value)) << format << " of " << value;
}

TEST(FormatText, IntegerConversionsReadExactlyAsPrintf) {
  const char* formats[] = {"%3d Om", "%d", "%02d", "%04d", "%u", "%3u"};
  // INT_MIN is written as -2147483647 - 1 because 2147483648 does not fit in an int literal.
  for (int value : {0, 1, -1, 5, -5, 42, 999, -999, 1000, 2147483647, -2147483647 - 1})
    for (const char* format : formats)
      ASSERT_EQ(Format(format, value), Printf(format, value)) << format << " of " << value;
}

TEST(FormatText, OtherConversionsStillWork) {
  // Conversions other than f, d and u are checked against fixed expected text rather than against
  // snprintf.
  EXPECT_EQ(FormatText("%s-%c %5.1e %%", "ab", 'x', 12345.0), "ab-x 1.2e+04 %");
  EXPECT_EQ(FormatText("%-4d|", 7), "7   |");
}

}  // namespace
}  // namespace vandrel
