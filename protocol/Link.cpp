#include "protocol/Link.h"

#include "protocol/DeviceFrame.h"

namespace vandrel {

bool SendCommand(Link& link, uint8_t code, uint8_t object, uint8_t cell,
                 std::span<const uint8_t> payload) {
  if (!link.LinkConnected()) {
    link.CommTimerStop();
    return false;
  }
  const DeviceFrame frame = BuildFrame(code, object, cell, payload);
  link.CommTimerRestart();
  if (!link.WriteData(frame.View())) return true;
  link.CommTimerStop();
  return false;
}

}  // namespace vandrel
