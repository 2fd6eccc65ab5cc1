// Connects an exchange to an in-process emulated instrument, without radio, port or event loop.
// Replies are queued and delivered by Run(), so a whole read runs as a flat loop (no recursion
// from one reply into the next send) on a simulated clock: a missing reply is seen at once as
// the communication timer's expiry.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "protocol/Exchange.h"
#include "protocol/Link.h"
#include "sim/InstrumentEmulator.h"

namespace vandrel::sim {

class EmulatorLink : public Link {
 public:
  enum class Outcome {
    Finished,      // the exchange finished and closed the connection
    TimedOut,      // no reply came while the timer ran: "Связь прервана."
    Disconnected,  // the connection closed without a finish (failed write, dropped link)
  };

  explicit EmulatorLink(InstrumentEmulator& emulator) : emulator_(emulator) {}

  // The communication timer on the simulated clock: it expires when no reply is pending.
  CommTimer& Timer() { return timer_; }

  // Brings the connection up, starts the operation and runs it to its end.
  Outcome Run(Exchange& exchange);

  // Every write fails from now on (a refusing transport).
  void FailWrites(bool fail) { failWrites_ = fail; }
  // The connection drops after this many reply chunks have been delivered.
  void DropAfterChunks(int chunks) { dropAfter_ = chunks; }

  bool LinkConnected() const override { return connected_; }
  bool WriteData(std::span<const uint8_t> bytes) override;
  void Disconnect() override;

  size_t FramesWritten() const { return framesWritten_; }

 private:
  class SimulatedTimer : public CommTimer {
   public:
    void Restart() override { running = true; }
    void Stop() override { running = false; }
    bool running = false;
  };

  InstrumentEmulator& emulator_;
  SimulatedTimer timer_;
  std::deque<std::vector<uint8_t>> pending_;
  bool connected_ = false;
  bool failWrites_ = false;
  int dropAfter_ = -1;
  size_t framesWritten_ = 0;
};

}  // namespace vandrel::sim
