/*
 * Checks the code page 1251 conversions against the system iconv. The comparison is made one byte
 * at a time, over every Basic Multilingual Plane code point in reverse, and on whole texts. Small
 * helpers turn single code points to and from UTF-32LE so that iconv can serve as the reference.
 * Further tables fix how broken UTF-8 sequences and lone UTF-16 surrogates are replaced: by '?' in
 * 1251 and by U+FFFD in UTF-16.
 */
#include "data/Cp1251.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {
namespace {

// Converts with glibc's iconv; nothing when iconv refuses any part of the input.
std::optional<std::string> Iconv(const char* from, const char* to, std::string_view input) {
  // iconv_open takes the target encoding first and the source second, the reverse of this helper's
  // argument order.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(input);
  // Four bytes per input byte plus slack covers the largest output used here, UTF-32 at four bytes
  // per character.
  std::string out(input.size() * 4 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  // A single call with no flush. A refused sequence returns -1, and any input left unread also
  // counts as refusal.
  const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  // outLeft is the unwritten room, so the size minus outLeft is the converted length.
  out.resize(out.size() - outLeft);
  return out;
}

char32_t FromUtf32Le(std::string_view bytes) {
  char32_t value = 0;
  // i runs from 3 down to 0, so the last byte ends up most significant: bytes 01 00 00 00 give 1.
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::string ToUtf32Le(char32_t value) {
  std::string bytes(4, '\0');
  // Byte i holds bits 8i to 8i+7, the least significant byte first.
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  return all;
}

TEST(Cp1251, EveryByteMatchesIconv) {
  ASSERT_TRUE(Iconv("CP1251", "UTF-32LE", "A").has_value()) << "iconv lacks CP1251";
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const auto c = static_cast<unsigned char>(b);
    const auto reference = Iconv("CP1251", "UTF-32LE", std::string(1, static_cast<char>(c)));
    if (c == 0x98) {
      // Unassigned: iconv refuses it, the table answers with the replacement character.
      EXPECT_FALSE(reference.has_value());
      EXPECT_EQ(Cp1251ToUnicode(c), u'\uFFFD');
      continue;
    }
    ASSERT_TRUE(reference.has_value());
    ASSERT_EQ(reference->size(), 4u);
    EXPECT_EQ(static_cast<char32_t>(Cp1251ToUnicode(c)), FromUtf32Le(*reference));
  }
}

TEST(Cp1251, ReverseMatchesIconvOverTheWholeBmp) {
  for (char32_t cp = 0; cp < 0x10000; ++cp) {
    // Surrogate code points are not scalar values, so they are not passed as UTF-32 input.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const auto reference = Iconv("UTF-32LE", "CP1251", ToUtf32Le(cp));
    const unsigned char ours = UnicodeToCp1251(cp);
    if (reference.has_value()) {
      ASSERT_EQ(reference->size(), 1u) << std::hex << static_cast<uint32_t>(cp);
      ASSERT_EQ(ours, static_cast<unsigned char>((*reference)[0]))
          << std::hex << static_cast<uint32_t>(cp);
    } else {
      // Every code point iconv cannot map must come out as '?'.
      ASSERT_EQ(ours, '?') << std::hex << static_cast<uint32_t>(cp);
    }
  }
  EXPECT_EQ(UnicodeToCp1251(0xFFFD), '?') << "must not turn back into the unassigned byte";
  EXPECT_EQ(UnicodeToCp1251(0x1F600), '?');
  EXPECT_EQ(UnicodeToCp1251(0x110000), '?');
}

TEST(Cp1251, WholeTextsMatchIconvAndRoundTrip) {
  std::string assigned = AllBytes();
  // Without the unassigned byte, the 255 remaining bytes must come back unchanged through every
  // pair of conversions.
  assigned.erase(0x98, 1);
  EXPECT_EQ(Cp1251ToUtf8(assigned), Iconv("CP1251", "UTF-8", assigned).value());
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(assigned)), assigned);
  EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(assigned)), assigned);
  EXPECT_EQ(Utf8ToUtf16(Cp1251ToUtf8(assigned)), Cp1251ToUtf16(assigned));

  // The unassigned byte cannot survive a trip through Unicode.
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
  // The U+FFFD made from 0x98 turns into '?', never back into 0x98.
  EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8("a\x98z")), "a?z");
  // Embedded zero bytes are ordinary characters.
  EXPECT_EQ(Cp1251ToUtf16(std::string_view("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Cp1251, Utf8ToCp1251ReplacesEachBrokenSequenceOnce) {
  const struct {
    const char* name;
    std::string_view utf8;
    std::string_view cp1251;
  } cases[] = {
      {"russian", "Объект №1", "\xCE\xE1\xFA\xE5\xEA\xF2 \xB9\x31"},
      {"euro", "€", "\x88"},
      {"stray continuation", "a\x80z", "a?z"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", "????"},
      {"overlong slash", "\xC0\xAF", "??"},
      {"overlong three bytes", "\xE0\x80\xAF", "???"},
      {"surrogate", "\xED\xA0\x80", "???"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "????"},
      {"truncated at end", "A\xE2\x82", "A?"},
      {"truncated before ascii", "\xE2\x82z", "?z"},
      {"truncated four bytes", "\xF0\x9F\x98z", "?z"},
      {"outside cp1251", "\xF0\x9F\x98\x80", "?"},
      {"chinese", "\xE4\xB8\xAD", "?"},
  };
  for (const auto& c : cases) {
    // A truncated sequence collapses to one '?', while an invalid lead byte, an overlong form or a
    // surrogate gives one '?' per byte.
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.name;
  }
}

TEST(Cp1251, Utf8ToUtf16) {
  const struct {
    const char* name;
    std::string_view utf8;
    std::u16string_view utf16;
  } cases[] = {
      {"russian", "Ёж", u"Ёж"},
      {"supplementary", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"truncated", "\xE2\x82z", u"\uFFFDz"},
      {"surrogate", "\xED\xB0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"stray", "\x80\xBF", u"\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    // Replacement follows the same pattern as in 1251 output, with U+FFFD in place of '?', and
    // supplementary code points become surrogate pairs.
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
  }
}

TEST(Cp1251, Utf16ToCp1251ReplacesEachCharacterOutsideTheCodePageOnce) {
  // Lone surrogates cannot be written in a u"" literal, so they are built from char16_t values.
  const std::u16string loneHigh{u'A', char16_t{0xD83D}, u'B'};
  const std::u16string loneLow{char16_t{0xDE00}, u'B'};
  const std::u16string highAtEnd{u'A', char16_t{0xD83D}};
  // A valid surrogate pair outside the code page becomes one '?', not two.
  EXPECT_EQ(Utf16ToCp1251(u"x\U0001F600y"), "x?y");
  EXPECT_EQ(Utf16ToCp1251(loneHigh), "A?B");
  EXPECT_EQ(Utf16ToCp1251(loneLow), "?B");
  EXPECT_EQ(Utf16ToCp1251(highAtEnd), "A?");
  EXPECT_EQ(Utf16ToCp1251(u"Щит-№"), "\xD9\xE8\xF2-\xB9");
}

}  // namespace
}  // namespace vandrel
