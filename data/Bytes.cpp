/*
 * Reads and writes raw buffers: a table-driven CRC-8, zero-terminated 8-bit text, a bit map read
 * least significant bit first, and little-endian words and floats. Every read checks its index
 * against the span, and the offset readers pad missing bytes with 0xFF through one helper instead
 * of failing.
 */
#include "data/Bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vandrel {
namespace {

constexpr std::array<uint8_t, 256> MakeCrcTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned crc = b;
    // Each entry is the CRC register after shifting one byte through all eight steps, so Crc8
    // needs only one lookup per input byte.
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80) ? ((crc << 1) ^ 0x31) & 0xFF : (crc << 1) & 0xFF;
    table[b] = static_cast<uint8_t>(crc);
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

uint8_t ByteOrFF(std::span<const uint8_t> bytes, size_t i) {
  return i < bytes.size() ? bytes[i] : 0xFF;
}

}  // namespace

uint8_t Crc8(std::span<const uint8_t> bytes) {
  uint8_t crc = 0xFF;
  // An empty span returns the initial 0xFF unchanged.
  for (uint8_t b : bytes) crc = kCrcTable[crc ^ b];
  return crc;
}

std::string BytesToText(std::span<const uint8_t> bytes, size_t maxCount) {
  const size_t limit = std::min(maxCount, bytes.size());
  std::string text;
  // A zero byte ends the text even before maxCount: bytes 0x41 0x00 0x42 with maxCount 5 give "A".
  for (size_t i = 0; i < limit && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
  return text;
}

size_t TextToBytes(std::string_view text, std::span<uint8_t> dest) {
  const size_t count = std::min(text.size(), dest.size());
  if (count > 0) std::memcpy(dest.data(), text.data(), count);
  return count;
}

int TestBit(std::span<const uint8_t> map, unsigned i) {
  const size_t byte = i / 8;
  if (byte >= map.size()) return 0;
  return (map[byte] >> (i % 8)) & 1;
}

void SetBit(std::span<uint8_t> map, unsigned i) {
  // An i of 100 or more is ignored even when the map has room for it.
  if (i >= 100 || i / 8 >= map.size()) return;
  map[i / 8] = static_cast<uint8_t>(map[i / 8] | (1u << (i % 8)));
}

float SingleFromBytes(std::span<const uint8_t, 4> bytes) {
  const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                        (static_cast<uint32_t>(bytes[2]) << 16) |
                        (static_cast<uint32_t>(bytes[3]) << 24);
  return std::bit_cast<float>(bits);
}

float SingleAt(std::span<const uint8_t> bytes, size_t offset) {
  // With a 2-byte buffer and offset 0, the two high bytes read as 0xFF.
  const std::array<uint8_t, 4> four{ByteOrFF(bytes, offset), ByteOrFF(bytes, offset + 1),
                                    ByteOrFF(bytes, offset + 2), ByteOrFF(bytes, offset + 3)};
  return SingleFromBytes(four);
}

uint16_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
  // Bytes 0x34 0x12 at offset give 0x1234.
  return static_cast<uint16_t>(ByteOrFF(bytes, offset) | (ByteOrFF(bytes, offset + 1) << 8));
}

}  // namespace vandrel
