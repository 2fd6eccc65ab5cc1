// Code page 1251, the 8-bit text of the store, the records, the data files and the instrument.
#pragma once

#include <string>
#include <string_view>

namespace vandrel {

// Unicode code point of an 8-bit character (0x98, unassigned in cp1251, maps to U+FFFD).
char16_t Cp1251ToUnicode(unsigned char c);
// The 8-bit character for a code point, or '?' when cp1251 has none.
unsigned char UnicodeToCp1251(char32_t codePoint);

std::u16string Cp1251ToUtf16(std::string_view text);
std::string Utf16ToCp1251(std::u16string_view text);
std::string Cp1251ToUtf8(std::string_view text);
// Invalid UTF-8 sequences become '?'.
std::string Utf8ToCp1251(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace vandrel
