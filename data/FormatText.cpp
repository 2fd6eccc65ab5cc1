#include "data/FormatText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "data/CLocale.h"

namespace vandrel {
namespace {

// Fixed notation with 0..3 decimals, done on integers: a finite double is m * 2^e exactly, so
// m * 10^precision is an integer below 2^63 and the value rounded to the precision (ties to
// even on the exact binary value, as printf rounds) is that integer shifted by e. Result texts
// print thousands of values per store, and this is several times faster than the general
// conversion.
std::optional<FixedDigits> FixedFewDecimalsDigits(double value, int precision) {
  constexpr std::array<uint64_t, 4> kPowers = {1, 10, 100, 1000};
  if (precision < 0 || precision > 3 || !std::isfinite(value)) return std::nullopt;
  const auto bits = std::bit_cast<uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t m = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int e = biased == 0 ? -1074 : biased - 1075;
  const uint64_t scaled = m * kPowers[static_cast<size_t>(precision)];
  uint64_t q = 0;
  if (e >= 0) {
    if (e >= 63 || (scaled >> (63 - e)) != 0) return std::nullopt;
    q = scaled << e;
  } else if (-e < 64) {
    const int shift = -e;
    q = scaled >> shift;
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }  // else the value is below 2^-11 times the precision's unit and reads 0
  return FixedDigits{q, negative};
}

// Writes the fixed text and returns its end, or nullptr when the digits do not fit 64 bits
// (the caller then uses std::to_chars).
char* FixedFewDecimals(char* first, char* last, double value, int precision) {
  const std::optional<FixedDigits> digits = FixedFewDecimalsDigits(value, precision);
  if (!digits) return nullptr;
  uint64_t q = digits->Digits;
  const bool negative = digits->Negative;
  // The text from its last digit back: the decimals, the point, at least one integer digit and
  // the sign.
  std::array<char, 32> text;
  char* begin = text.data() + text.size();
  for (int i = 0; i < precision; ++i, q /= 10) *--begin = static_cast<char>('0' + q % 10);
  if (precision > 0) *--begin = '.';
  do {
    *--begin = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q != 0);
  if (negative) *--begin = '-';
  const auto length = static_cast<size_t>(text.data() + text.size() - begin);
  if (length > static_cast<size_t>(last - first)) return nullptr;
  return std::copy(begin, text.data() + text.size(), first);
}

// The conversions the result texts use, %[0][width][.precision] with f, d or u, done with
// std::to_chars, which gives exactly printf's text in the "C" locale (rounding included) at a
// fraction of its cost and without touching the thread's locale. Returns false, having
// appended nothing, for any other conversion; the caller then uses vsnprintf.
bool AppendCommon(std::string& out, const char* format, va_list args) {
  const size_t start = out.size();
  std::array<char, 400> number;  // room for any double in fixed notation
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      // The text up to the next conversion in one piece.
      const char* literal = p;
      while (p[1] != '\0' && p[1] != '%') ++p;
      out.append(literal, static_cast<size_t>(p - literal + 1));
      continue;
    }
    ++p;
    const bool zeroPad = *p == '0';
    if (zeroPad) ++p;
    int width = 0;
    for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
    int precision = -1;
    if (*p == '.') {
      precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0');
    }
    std::to_chars_result result{};
    char* const first = number.data();
    char* const last = number.data() + number.size();
    if (*p == 'f' && !zeroPad && precision >= 0 && precision <= 30) {
      const double value = va_arg(args, double);
      if (char* end = FixedFewDecimals(first, last, value, precision)) {
        result.ptr = end;
      } else {
        result = std::to_chars(first, last, value, std::chars_format::fixed, precision);
      }
    } else if (*p == 'd' && precision < 0) {
      result = std::to_chars(first, last, va_arg(args, int));
    } else if (*p == 'u' && precision < 0) {
      result = std::to_chars(first, last, va_arg(args, unsigned));
    } else {
      out.resize(start);
      return false;
    }
    if (result.ec != std::errc()) {
      out.resize(start);
      return false;
    }
    const auto length = static_cast<int>(result.ptr - first);
    const size_t padding = width > length ? static_cast<size_t>(width - length) : 0;
    if (zeroPad && first[0] == '-') {
      out.push_back('-');
      out.append(padding, '0');
      out.append(first + 1, result.ptr);
    } else {
      out.append(padding, zeroPad ? '0' : ' ');
      out.append(first, result.ptr);
    }
  }
  return true;
}

void AppendFormatV(std::string& out, const char* format, va_list args) {
  {
    va_list common;
    va_copy(common, args);
    const bool done = AppendCommon(out, format, common);
    va_end(common);
    if (done) return;
  }
  va_list retry;
  va_copy(retry, args);
  WithCLocale([&] {
    // Every result text fits the stack buffer; a longer one (a huge value printed in full) is
    // formatted a second time straight into the string.
    std::array<char, 128> buffer;
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    if (length > 0) {
      const auto count = static_cast<size_t>(length);
      if (count < buffer.size()) {
        out.append(buffer.data(), count);
      } else {
        const size_t start = out.size();
        out.resize(start + count + 1);
        std::vsnprintf(out.data() + start, count + 1, format, retry);
        out.resize(start + count);
      }
    }
  });
  va_end(retry);
}

}  // namespace

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(out, format, args);
  va_end(args);
}

std::string FormatText(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  AppendFormatV(text, format, args);
  va_end(args);
  return text;
}

std::optional<FixedDigits> PrintedFixedDigits(double value, int precision) {
  return FixedFewDecimalsDigits(value, precision);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string PrintedNumber::ToText() const {
  switch (Kind) {
    case Conversion::Fixed:
      return FormatText(Format, Value);
    case Conversion::Integer:
      return FormatText(Format, static_cast<int>(Value));
    case Conversion::None:
      break;
  }
  return Format;
}
#pragma GCC diagnostic pop

}  // namespace vandrel
