// Byte-level helpers shared by the protocol, the record decoders and the emulator.
// Every function takes the size of the buffer it reads or writes and never goes past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vandrel {

// CRC-8, polynomial 0x31, initial value 0xFF, MSB first, no reflection, no final XOR.
uint8_t Crc8(std::span<const uint8_t> bytes);

// The bytes taken in order as 8-bit text, stopping after maxCount bytes, before the first zero
// byte, or at the end of the buffer, whichever comes first.
std::string BytesToText(std::span<const uint8_t> bytes, size_t maxCount);

// Copies the text's bytes into dest without a terminator; returns how many were copied
// (the text's length, cut to the destination's size).
size_t TextToBytes(std::string_view text, std::span<uint8_t> dest);

// Bit (i mod 8) of byte (i div 8), least significant bit first; 0 outside the map.
int TestBit(std::span<const uint8_t> map, unsigned i);

// Sets bit (i mod 8) of byte (i div 8) for i in 0..99 (and inside the map); larger i do nothing.
void SetBit(std::span<uint8_t> map, unsigned i);

// The IEEE 754 single-precision value of 4 little-endian bytes.
float SingleFromBytes(std::span<const uint8_t, 4> bytes);
// Same, starting at offset; reads as 0xFF any byte beyond the buffer.
float SingleAt(std::span<const uint8_t> bytes, size_t offset);
// Unsigned 16-bit little-endian at offset; bytes beyond the buffer read as 0xFF.
uint16_t WordAt(std::span<const uint8_t> bytes, size_t offset);

}  // namespace vandrel
