// The seam between the exchange and whatever carries its bytes (Bluetooth, a serial port, a
// TCP stream, an in-process emulator, a replayed trace): a byte transport that writes bytes and
// reports received bytes, a close and a failure. Connection set-up, searches and the
// communication time-out belong to the layers above it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vandrel {

// What a transport reports, in the order it happens.
class LinkReceiver {
 public:
  virtual ~LinkReceiver() = default;
  // A chunk of received bytes, as the transport got it.
  virtual void LinkBytes(std::span<const uint8_t> bytes) = 0;
  // The connection is closed, by either side; reported once per open connection.
  virtual void LinkClosed() = 0;
  // Something went wrong (a write that did not go out); the text says what.
  virtual void LinkFailed(std::string_view reason) = 0;
};

class Link {
 public:
  virtual ~Link() = default;
  // True exactly while the connection is up.
  virtual bool LinkConnected() const = 0;
  // Writes the bytes; true when they were written. A failed write is also reported to the
  // receiver with its reason.
  virtual bool WriteData(std::span<const uint8_t> bytes) = 0;
  // Closes the connection; the close is reported when the connection was up.
  virtual void Disconnect() = 0;

  // Where the reports go (not owned; none while null).
  void SetReceiver(LinkReceiver* receiver) { receiver_ = receiver; }

 protected:
  void ReportBytes(std::span<const uint8_t> bytes) {
    if (receiver_) receiver_->LinkBytes(bytes);
  }
  void ReportClosed() {
    if (receiver_) receiver_->LinkClosed();
  }
  void ReportFailure(std::string_view reason) {
    if (receiver_) receiver_->LinkFailed(reason);
  }

 private:
  LinkReceiver* receiver_ = nullptr;
};

// The communication time-out of an exchange: the instrument has this long to answer a frame.
inline constexpr int kCommunicationTimeoutMs = 6000;

// The communication timer, one for every transport: restarted by every frame sent, stopped when
// the exchange ends. Its owner acts on the expiry.
class CommTimer {
 public:
  virtual ~CommTimer() = default;
  // Stops the timer and starts it again with the full time-out.
  virtual void Restart() = 0;
  virtual void Stop() = 0;
};

// Frames the command with its checksum and writes it, restarting the timer. Returns true when it
// was written. On a closed link nothing is sent and the timer is stopped; on a failed write the
// timer is stopped too.
bool SendCommand(Link& link, CommTimer& timer, uint8_t code, uint8_t object, uint8_t cell,
                 std::span<const uint8_t> payload = {});

}  // namespace vandrel
