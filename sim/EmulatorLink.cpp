/*
 * Each accepted write queues the emulator's reply chunks, and Run delivers them one at a time, so
 * a reply sent from inside OnData joins the same queue; when the queue empties while the timer
 * still runs, Run reports a timeout.
 */
#include "sim/EmulatorLink.h"

namespace vandrel::sim {

bool EmulatorLink::WriteData(std::span<const uint8_t> bytes) {
  if (failWrites_ || !connected_) return false;
  ++framesWritten_;
  for (auto& chunk : emulator_.Receive(bytes)) pending_.push_back(std::move(chunk));
  return true;
}

void EmulatorLink::Disconnect() {
  connected_ = false;
  timer_.running = false;
  pending_.clear();
}

EmulatorLink::Outcome EmulatorLink::Run(Exchange& exchange) {
  pending_.clear();
  connected_ = true;
  timer_.running = false;
  exchange.ConnectionUp();
  int delivered = 0;
  while (connected_ && !pending_.empty()) {
    // With dropAfter_ at 2, two chunks reach the exchange and the third triggers the drop.
    if (dropAfter_ >= 0 && delivered >= dropAfter_) {
      Disconnect();
      return Outcome::Disconnected;
    }
    std::vector<uint8_t> chunk = std::move(pending_.front());
    pending_.pop_front();
    ++delivered;
    exchange.OnData(chunk);
  }
  if (connected_ && timer_.running) {
    Disconnect();
    return Outcome::TimedOut;
  }
  return exchange.OperationCompleted() ? Outcome::Finished : Outcome::Disconnected;
}

}  // namespace vandrel::sim
