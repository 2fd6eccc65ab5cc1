#include "data/FormatText.h"

#include <locale.h>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace vandrel {
namespace {

// Created once and never changed; (locale_t)0 if the C library could not make it, in which case
// uselocale() below only queries and the thread keeps its locale.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

// Puts the thread's previous locale back however the formatting ends.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(CLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

void AppendFormatV(std::string& out, const char* format, va_list args) {
  const ScopedCLocale cLocale;
  va_list retry;
  va_copy(retry, args);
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
