// The frame both sides exchange: AA 55, length L, CRC-8 of the body, then L body bytes
// (command code, object number, cell number, payload).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vandrel {

inline constexpr uint8_t kSync1 = 0xAA;
inline constexpr uint8_t kSync2 = 0x55;
inline constexpr size_t kFrameHeaderBytes = 4;  // sync, sync, length, checksum
inline constexpr size_t kBodyHeaderBytes = 3;   // code, object, cell
inline constexpr size_t kMaxSentPayload = 31;
inline constexpr size_t kMaxSentFrame = kFrameHeaderBytes + kBodyHeaderBytes + kMaxSentPayload;

// Receive buffer: length, checksum, body. The instrument's frames stay within it (L <= 48).
inline constexpr size_t kReceiveBufferBytes = 64;
inline constexpr size_t kMaxReceivedLength = kReceiveBufferBytes - 2;
// Offsets in the receive buffer (and in a stored record).
inline constexpr size_t kOffLength = 0;
inline constexpr size_t kOffChecksum = 1;
inline constexpr size_t kOffCode = 2;
inline constexpr size_t kOffObject = 3;
inline constexpr size_t kOffCell = 4;
inline constexpr size_t kOffPayload = 5;

enum CommandCode : uint8_t {
  ReadCellRecord = 2,
  WriteObjectName = 4,
  ReadObjectName = 5,
  WriteCellName = 6,
  ReadCellName = 7,
  CloseNames = 8,
  EraseCellAck = 9,
  CommandRejected = 46,
  ReadObjectInfo = 64,
  CellResultMap = 70,
  EraseMemory = 71,
};

struct DeviceFrame {
  std::array<uint8_t, kMaxSentFrame> Bytes{};
  size_t Size = 0;
  std::span<const uint8_t> View() const { return {Bytes.data(), Size}; }
};

// Builds a frame; a payload longer than 31 bytes is cut to 31.
DeviceFrame BuildFrame(uint8_t code, uint8_t object, uint8_t cell,
                       std::span<const uint8_t> payload = {});

}  // namespace vandrel
