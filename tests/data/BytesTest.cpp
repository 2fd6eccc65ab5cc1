/*
 * Tests the byte helpers: an 8-bit checksum, bounded copies between bytes and text, bit maps, and
 * little-endian reads of 16-bit words and IEEE singles. The checksum is checked against fixed
 * values and against a bit-at-a-time form of the same algorithm. Each of the other helpers is
 * checked against a table of cases placed on its boundaries: a zero byte, a short buffer, a small
 * destination, a bit index past the map, or an offset past the end.
 */
#include "data/Bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {
namespace {

// Copies each character as one byte, so the texts can be fed to the checksum.
std::vector<uint8_t> Ascii(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Crc8Test, CatalogueValues) {
  const struct {
    std::string_view input;
    uint8_t crc;
  } cases[] = {{"", 0xFF}, {"123456789", 0xF7}, {"abc", 0xE2}};
  for (const auto& c : cases) EXPECT_EQ(Crc8(Ascii(c.input)), c.crc) << '"' << c.input << '"';
}

// Bit-at-a-time form of the checksum, to check the table against every byte value and across
// byte boundaries (the catalogue texts are ASCII only).
uint8_t BitwiseCrc8(const std::vector<uint8_t>& bytes) {
  // Each byte is XORed into the register, then shifted left eight times. A shift XORs in 0x31
  // whenever the bit shifted out was set, and the mask keeps the register at eight bits.
  unsigned crc = 0xFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80) ? ((crc << 1) ^ 0x31) & 0xFF : (crc << 1) & 0xFF;
  }
  return static_cast<uint8_t>(crc);
}

TEST(Crc8Test, AgreesWithBitwiseFormForEveryByteValue) {
  std::vector<uint8_t> running;
  for (unsigned b = 0; b < 256; ++b) {
    const std::vector<uint8_t> one{static_cast<uint8_t>(b)};
    ASSERT_EQ(Crc8(one), BitwiseCrc8(one)) << b;
    // The XOR with 0x5A makes the running buffer differ from a plain count, so inputs of 1 to 256
    // mixed bytes are compared as well.
    running.push_back(static_cast<uint8_t>(b ^ 0x5A));
    ASSERT_EQ(Crc8(running), BitwiseCrc8(running)) << running.size();
  }
}

TEST(BytesToTextTest, StopsAtMaximumZeroOrEndOfBuffer) {
  const struct {
    std::vector<uint8_t> bytes;
    size_t max;
    std::string text;
  } cases[] = {
      {{0x41, 0x42, 0x00, 0x43}, 20, "AB"},
      {{0x41, 0x42, 0x43}, 2, "AB"},
      {{0x41, 0x42, 0x43}, 0, ""},
      {{0x00, 0x41}, 20, ""},
      {{0x41, 0x42}, 20, "AB"},  // buffer shorter than the maximum
      {{}, 20, ""},
      {{0xC0, 0xFF, 0x80}, 20, "\xC0\xFF\x80"},  // 8-bit bytes pass unchanged
  };
  // A case ends at the first of three limits: max characters, a zero byte (which is not copied),
  // or the end of the buffer.
  for (const auto& c : cases) EXPECT_EQ(BytesToText(c.bytes, c.max), c.text) << c.max;
}

TEST(TextToBytesTest, CopiesWithoutTerminatorAndNeverPastTheDestination) {
  const struct {
    std::string_view text;
    size_t destSize;
    size_t count;
  } cases[] = {{"AB", 8, 2}, {"", 8, 0}, {"ABCDEFGHIJ", 4, 4}, {"\xC0\xFF", 8, 2}};
  for (const auto& c : cases) {
    std::array<uint8_t, 12> buffer;
    // The 0xEE fill marks untouched bytes, so the second check proves nothing was written past
    // count, not even a terminator.
    buffer.fill(0xEE);
    // With first(destSize) as the only room, "ABCDEFGHIJ" into 4 bytes returns 4 and leaves
    // buffer[4] onward at 0xEE.
    ASSERT_EQ(TextToBytes(c.text, std::span(buffer).first(c.destSize)), c.count) << c.text;
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(buffer[i], static_cast<uint8_t>(c.text[i]));
    for (size_t i = c.count; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  }
}

TEST(BitMapTest, TestBitIsLeastSignificantFirstAndZeroOutsideTheMap) {
  std::array<uint8_t, 25> map{};
  // Bit n lives in byte n/8 under mask 1 << (n%8), so bit 100 is byte 12, mask 0x10.
  map[0] = 0x01;   // bit 0
  map[12] = 0x10;  // bit 100: cell 1 holds a result
  map[24] = 0x80;  // bit 199: cell 100 holds a result
  const struct {
    unsigned bit;
    int value;
  } cases[] = {{0, 1}, {1, 0}, {7, 0}, {99, 0}, {100, 1}, {199, 1}, {198, 0}, {200, 0}, {255, 0}};
  // Bits 200 and 255 fall in bytes 25 and 31, past the 25-byte map, so they read 0.
  for (const auto& c : cases) EXPECT_EQ(TestBit(map, c.bit), c.value) << c.bit;
}

TEST(BitMapTest, SetBitOnlyBelow100AndInsideTheMap) {
  const struct {
    unsigned bit;
    size_t byte;
    uint8_t mask;  // 0: nothing changes
  } cases[] = {{0, 0, 0x01}, {9, 1, 0x02}, {99, 12, 0x08}, {100, 0, 0}, {150, 0, 0}, {255, 0, 0}};
  for (const auto& c : cases) {
    std::array<uint8_t, 32> map{};
    SetBit(map, c.bit);
    std::array<uint8_t, 32> expected{};
    expected[c.byte] = c.mask;
    EXPECT_EQ(map, expected) << c.bit;
  }
  std::array<uint8_t, 4> small{};
  SetBit(std::span(small).first(2), 20);  // bit 20 lies in byte 2, past a 2-byte map
  EXPECT_EQ(small, (std::array<uint8_t, 4>{}));
}

TEST(SingleFromBytesTest, LittleEndianIeeeSingle) {
  const struct {
    std::array<uint8_t, 4> bytes;
    float value;
  } cases[] = {{{0x00, 0x00, 0x80, 0x3F}, 1.0f},
               {{0x00, 0x00, 0x20, 0xC0}, -2.5f},
               {{0x00, 0x00, 0x00, 0x00}, 0.0f},
               {{0x01, 0x00, 0x00, 0x00}, 1.4e-45f}};  // smallest subnormal
  for (const auto& c : cases) EXPECT_EQ(SingleFromBytes(c.bytes), c.value) << c.value;
  // A NaN never compares equal, so it is checked with isnan rather than EXPECT_EQ.
  EXPECT_TRUE(std::isnan(SingleFromBytes(std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF})));
}

TEST(SingleFromBytesTest, ReadsAtOffsetAndTakesMissingBytesAsFF) {
  const std::array<uint8_t, 6> bytes{0x11, 0x22, 0x00, 0x00, 0x80, 0x3F};
  EXPECT_EQ(SingleAt(bytes, 2), 1.0f);
  EXPECT_TRUE(std::isnan(SingleAt(bytes, 4)));    // 80 3F FF FF
  EXPECT_TRUE(std::isnan(SingleAt(bytes, 100)));  // wholly past the end
  EXPECT_EQ(WordAt(bytes, 0), 0x2211);
  // At offset 5, 0x3F is the low byte and the missing high byte reads 0xFF, giving 0xFF3F.
  EXPECT_EQ(WordAt(bytes, 5), 0xFF3F);
  EXPECT_EQ(WordAt(bytes, 6), 0xFFFF);
}

}  // namespace
}  // namespace vandrel
