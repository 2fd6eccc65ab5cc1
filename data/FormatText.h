// printf-style formatting into std::string for the result texts.
//
// The result texts are defined by C printf formats and come out exactly as printf prints them in
// the "C" locale: the common conversions (%W.Pf, %Wd, %Wu) through std::to_chars, which the
// standard defines to give printf's text (fixed ones with up to three decimals rounded on
// integers, which gives the same digits faster), anything else through vsnprintf. The decimal point is
// always ".": the GUI runs with the user's locale (a Russian one would print "1,50"), so the
// vsnprintf path switches this thread to the "C" locale for the duration of the call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vandrel {

// Appends the formatted text to out. Any length fits; a format error appends nothing.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The formatted text on its own.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The digits "%.Pf" prints for a value, read as one integer ("-0.05" with 2 decimals: 5 and the
// sign), for 0..3 decimals; nothing when they do not fit 64 bits or the value is not finite.
struct FixedDigits {
  uint64_t Digits = 0;
  bool Negative = false;
};
std::optional<FixedDigits> PrintedFixedDigits(double value, int precision);

// A number as a result text prints it: a printf format with one conversion of the value
// ("%2.1f kOm" of a double, "%3d Om" of an int) or, for a reading out of range, a fixed text
// with none. A text and a judgement of the number both start from here, so that what is judged
// is what is printed.
struct PrintedNumber {
  enum class Conversion { None, Fixed, Integer };
  const char* Format = "";
  double Value = 0;  // the argument; an int for Integer
  Conversion Kind = Conversion::None;

  static PrintedNumber Fixed(const char* format, double value) {
    return {format, value, Conversion::Fixed};
  }
  static PrintedNumber Integer(const char* format, int value) {
    return {format, static_cast<double>(value), Conversion::Integer};
  }
  static PrintedNumber Text(const char* text) { return {text, 0, Conversion::None}; }

  // The text printf makes of it.
  std::string ToText() const;
};

}  // namespace vandrel
