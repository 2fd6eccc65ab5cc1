// Small helpers for building record texts and probing float thresholds in the decoder tests.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "data/Bytes.h"
#include "data/MeasurementStore.h"

namespace vandrel::testing {

// The measurement data of a record (from byte 5 on), built field by field.
class RecordData {
 public:
  RecordData& Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  RecordData& Word(uint16_t w) {
    return Byte(static_cast<uint8_t>(w)).Byte(static_cast<uint8_t>(w >> 8));
  }
  RecordData& Single(float x) {
    const auto bits = std::bit_cast<uint32_t>(x);
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(bits >> shift));
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The bytes of a record reply for cell 7 of object 3: L, checksum, command 2, object, cell, data.
inline std::vector<uint8_t> RecordFrame(const RecordData& data) {
  // Built byte by byte: GCC 12 at -O3 takes a block copy into a small vector here for one out of
  // bounds.
  std::vector<uint8_t> body{2, 3, 7};
  for (uint8_t b : data.Bytes()) body.push_back(b);
  std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
  for (uint8_t b : body) frame.push_back(b);
  return frame;
}

inline std::string Record(const RecordData& data) { return RecordText(RecordFrame(data)); }

// The largest float below t and the smallest above it, for tests on both sides of a threshold
// that single precision may not hold exactly.
inline float FloatBelow(double t) {
  auto f = static_cast<float>(t);
  while (f >= t) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  return f;
}
inline float FloatAbove(double t) {
  auto f = static_cast<float>(t);
  while (f <= t) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// The value of four 0xFF bytes: what a reading cut off by a short record decodes as.
inline float AllOnesSingle() { return std::bit_cast<float>(0xFFFFFFFFu); }

// A NaN with its sign bit set is "-nan" in glibc's printf and in the program's texts on every
// platform; the Windows C library drops the sign. Puts it back into a printf text of x.
inline std::string WithNanSign(std::string text, double x) {
  if (!std::isnan(x) || !std::signbit(x) || text.find("-nan") != std::string::npos) return text;
  const size_t at = text.find("nan");
  if (at == std::string::npos) return text;
  if (at > 0 && text[at - 1] == ' ')
    text[at - 1] = '-';  // the sign takes the place of one blank of padding
  else
    text.insert(at, 1, '-');
  return text;
}

// How printf shows a value with a given format: the texts for NaN and the infinities are the C
// library's, not ours (a NaN's sign as glibc shows it).
inline std::string Printed(const char* format, double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, x);
  return WithNanSign(buffer, x);
}

}  // namespace vandrel::testing
