#include "protocol/FrameAssembler.h"

#include <algorithm>

namespace vandrel {

bool FrameAssembler::Feed(std::span<const uint8_t> chunk, size_t& used) {
  used = 0;
  for (uint8_t b : chunk) {
    ++used;
    if (synced_ && index_ == 0 && b > kMaxReceivedLength) {
      // No instrument frame is this long: drop it. The length byte is then taken as one seen
      // between frames, since it may be the 0xAA of the next sync pair (a frame cut short after
      // its sync pair is followed by a whole one).
      synced_ = false;
    }
    if (!synced_) {
      if (b == kSync2) {
        if (previous_ == kSync1) {
          synced_ = true;
          previous_ = 0;
        }
      } else {
        previous_ = b;
      }
      continue;
    }
    buffer_[index_] = b;
    if (index_ > buffer_[0]) {
      index_ = 0;
      synced_ = false;
      return true;
    }
    ++index_;
  }
  return false;
}

void FrameAssembler::Reset() {
  buffer_.fill(0);
  synced_ = false;
  previous_ = 0;
  index_ = 0;
}

std::span<const uint8_t> FrameAssembler::Frame() const {
  const size_t size = std::min<size_t>(static_cast<size_t>(buffer_[0]) + 2, buffer_.size());
  return {buffer_.data(), size};
}

}  // namespace vandrel
