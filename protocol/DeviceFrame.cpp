/*
 * Assembles one outgoing frame: sync bytes, body length, command header and payload, then the
 * CRC-8 of the body.
 */
#include "protocol/DeviceFrame.h"

#include <algorithm>

#include "data/Bytes.h"

namespace vandrel {

DeviceFrame BuildFrame(uint8_t code, uint8_t object, uint8_t cell,
                       std::span<const uint8_t> payload) {
  DeviceFrame frame;
  const size_t payloadCount = std::min(payload.size(), kMaxSentPayload);
  const size_t length = kBodyHeaderBytes + payloadCount;
  auto& b = frame.Bytes;
  b[0] = kSync1;
  b[1] = kSync2;
  b[2] = static_cast<uint8_t>(length);
  b[4] = code;
  b[5] = object;
  b[6] = cell;
  std::copy_n(payload.begin(), payloadCount, b.begin() + 7);
  // The checksum is computed last, over the body from offset 4 only, so the sync and length bytes
  // fall outside it.
  b[3] = Crc8(std::span<const uint8_t>(b.data() + kFrameHeaderBytes, length));
  frame.Size = kFrameHeaderBytes + length;
  return frame;
}

}  // namespace vandrel
