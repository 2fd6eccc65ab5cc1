#include "data/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vandrel {

namespace {

// Code points of bytes 0x80..0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kUpperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

constexpr char16_t kReplacement = 0xFFFD;
constexpr unsigned char kUnmappable = '?';
constexpr unsigned char kUnassignedByte = 0x98;

struct ReverseEntry {
  char16_t CodePoint;
  unsigned char Byte;
};

// The upper half sorted by code point for a binary search; the unassigned byte is left out so
// that U+FFFD is not turned back into it.
constexpr std::array<ReverseEntry, 127> MakeReverseTable() {
  std::array<ReverseEntry, 127> table{};
  size_t n = 0;
  for (size_t i = 0; i < kUpperHalf.size(); ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    if (byte != kUnassignedByte) table[n++] = {kUpperHalf[i], byte};
  }
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.CodePoint < b.CodePoint; });
  return table;
}

constexpr std::array<ReverseEntry, 127> kReverse = MakeReverseTable();

struct Utf8Sequence {
  char32_t CodePoint;
  size_t Length;  // bytes taken, at least 1
  bool Valid;
};

// Decodes the UTF-8 sequence at the start of a non-empty text. An ill-formed sequence gives the
// length of its maximal well-formed prefix (at least 1), so each broken sequence is replaced once
// and decoding resumes at the first byte that could not belong to it. Overlong forms, surrogates
// and values above U+10FFFF are ill-formed.
Utf8Sequence DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  size_t continuation = 0;
  char32_t codePoint = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 1, false};
  }
  for (size_t i = 1; i <= continuation; ++i) {
    if (i >= text.size()) return {0, i, false};
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < low || next > high) return {0, i, false};
    low = 0x80;
    high = 0xBF;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  return {codePoint, continuation + 1, true};
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // cp1251 maps only into the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

char16_t Cp1251ToUnicode(unsigned char c) { return c < 0x80 ? c : kUpperHalf[c - 0x80u]; }

unsigned char UnicodeToCp1251(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  const auto it = std::lower_bound(
      kReverse.begin(), kReverse.end(), codePoint,
      [](const ReverseEntry& entry, char32_t value) { return entry.CodePoint < value; });
  return it != kReverse.end() && it->CodePoint == codePoint ? it->Byte : kUnmappable;
}

std::u16string Cp1251ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char c : text) out += Cp1251ToUnicode(static_cast<unsigned char>(c));
  return out;
}

std::string Utf16ToCp1251(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // A character outside the BMP (or a lone surrogate) has no cp1251 form: one '?' for it.
      if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out += static_cast<char>(kUnmappable);
    } else {
      out += static_cast<char>(UnicodeToCp1251(unit));
    }
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text) AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Sequence seq = DecodeUtf8(text);
    out += static_cast<char>(seq.Valid ? UnicodeToCp1251(seq.CodePoint) : kUnmappable);
    text.remove_prefix(seq.Length);
  }
  return out;
}

// Ill-formed sequences become U+FFFD here, the UTF-16 replacement character.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Sequence seq = DecodeUtf8(text);
    text.remove_prefix(seq.Length);
    if (!seq.Valid) {
      out += kReplacement;
    } else if (seq.CodePoint < 0x10000) {
      out += static_cast<char16_t>(seq.CodePoint);
    } else {
      const char32_t v = seq.CodePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
  return out;
}

}  // namespace vandrel
