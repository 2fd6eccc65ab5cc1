/*
 * Sends one framed command: on a closed link or a failed write the timer ends stopped, otherwise
 * it runs from just before the write.
 */
#include "protocol/Link.h"

#include "protocol/DeviceFrame.h"

namespace vandrel {

bool SendCommand(Link& link, CommTimer& timer, uint8_t code, uint8_t object, uint8_t cell,
                 std::span<const uint8_t> payload) {
  if (!link.LinkConnected()) {
    timer.Stop();
    return false;
  }
  const DeviceFrame frame = BuildFrame(code, object, cell, payload);
  timer.Restart();
  if (link.WriteData(frame.View())) return true;
  timer.Stop();
  return false;
}

}  // namespace vandrel
