/*
 * Formats printf-style text into UTF-8 and hands it to the system console. Windows console windows
 * get UTF-16 converted here, and every other stream gets the bytes. Malformed UTF-8 becomes
 * U+FFFD, one byte at a time, so conversion never fails and never drops the rest of the text.
 */
#include "cli/Console.h"

#include <cstdio>
#include <vector>

namespace vandrel::cli {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
  // Continuation bytes, 0xC0, 0xC1 and 0xF5 and above start no sequence and return 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The list is measured through a copy because vsnprintf uses up the va_list it reads; a length of
// zero or below, whether empty or an error, gives empty text.
std::string Format(const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  return std::string(text.data(), static_cast<size_t>(length));
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
  std::u16string wide;
  wide.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = SequenceLength(lead);
    // A sequence cut off by the end of the text gives one U+FFFD, and the bytes after it are tried
    // again as leads.
    if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
      wide.push_back(kReplacement);
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F for a 2-byte lead, 0x0F for 3, 0x07 for 4.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not text.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      wide.push_back(kReplacement);
      ++i;
      continue;
    }
    // Above the basic plane a surrogate pair is written; U+1F600 leaves 0xF600, giving 0xD83D then
    // 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<size_t>(length);
  }
  return wide;
}

bool WriteText(Console& console, Stream stream, std::string_view utf8) {
  if (console.IsWideConsole(stream)) return console.WriteWide(stream, Utf16(utf8));
  return console.WriteBytes(stream, utf8);
}

void PrintOut(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  // The write's success is not passed on to the caller.
  WriteText(SystemConsole(), Stream::Out, text);
}

void PrintErr(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = Format(format, arguments);
  va_end(arguments);
  WriteText(SystemConsole(), Stream::Err, text);
}

}  // namespace vandrel::cli
