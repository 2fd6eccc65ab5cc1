// Cuts the received byte stream into frames. State carries over between chunks, so a frame may
// arrive split over any number of data events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/DeviceFrame.h"

namespace vandrel {

class FrameAssembler {
 public:
  // Feeds one chunk. Returns true when it completed a frame, which is then in Buffer(); the
  // bytes of the chunk after the end of that frame are discarded (the exchange is strictly one
  // request, one reply). A length byte too big for the buffer drops the frame and the assembler
  // waits for the next sync pair.
  bool Feed(std::span<const uint8_t> chunk) {
    size_t used = 0;
    return Feed(chunk, used);
  }
  // As above; `used` tells how many bytes of the chunk were taken, up to the end of the frame.
  bool Feed(std::span<const uint8_t> chunk, size_t& used);

  // Back to the start state: unsynced, nothing collected, an empty buffer. A new connection
  // starts here, so bytes left from a frame broken off on the last one cannot join its replies.
  void Reset();

  // Length, checksum, body; bytes past the frame keep what earlier frames left there.
  std::array<uint8_t, kReceiveBufferBytes>& Buffer() { return buffer_; }
  const std::array<uint8_t, kReceiveBufferBytes>& Buffer() const { return buffer_; }
  // Length and body of the frame in the buffer (L+2 bytes, cut to the buffer).
  std::span<const uint8_t> Frame() const;

 private:
  std::array<uint8_t, kReceiveBufferBytes> buffer_{};
  bool synced_ = false;
  uint8_t previous_ = 0;
  uint8_t index_ = 0;
};

}  // namespace vandrel
