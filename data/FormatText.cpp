#include "data/FormatText.h"

#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "data/CLocale.h"

namespace vandrel {
namespace {

// The conversions the result texts use, %[0][width][.precision] with f, d or u, done with
// std::to_chars, which gives exactly printf's text in the "C" locale (rounding included) at a
// fraction of its cost and without touching the thread's locale. Returns false, having
// appended nothing, for any other conversion; the caller then uses vsnprintf.
bool AppendCommon(std::string& out, const char* format, va_list args) {
  const size_t start = out.size();
  std::array<char, 400> number;  // room for any double in fixed notation
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.push_back(*p);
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
      result =
          std::to_chars(first, last, va_arg(args, double), std::chars_format::fixed, precision);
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

}  // namespace vandrel
