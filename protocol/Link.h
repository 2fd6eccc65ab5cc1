// What the exchange needs of the connection to an instrument, whatever carries it (Bluetooth,
// a serial port, an in-process emulator).
#pragma once

#include <cstdint>
#include <span>

namespace vandrel {

class Link {
 public:
  virtual ~Link() = default;
  // True exactly while the connection is up.
  virtual bool LinkConnected() const = 0;
  // Writes the bytes; returns true when the write FAILED (the link has told the user why).
  virtual bool WriteData(std::span<const uint8_t> bytes) = 0;
  // Stops the communication timer and restarts it with a fresh 6000 ms.
  virtual void CommTimerRestart() = 0;
  // Stops the communication timer (its interval stays 6000 ms).
  virtual void CommTimerStop() = 0;
  // Closes the connection; the link reports the disconnection when it was up.
  virtual void Disconnect() = 0;
  // Stops a running instrument search, if the link has one.
  virtual void TerminateInquiry() = 0;
};

// Frames the command with its checksum and writes it. Returns true when it was written.
// On a closed link nothing is sent and the timer is stopped; on a failed write the timer is
// stopped too.
bool SendCommand(Link& link, uint8_t code, uint8_t object, uint8_t cell,
                 std::span<const uint8_t> payload = {});

}  // namespace vandrel
