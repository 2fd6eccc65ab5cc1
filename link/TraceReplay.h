// A transport that plays a recorded trace back into the real exchange: the received chunks go in
// as they were traced (in order, with their boundaries), and every command the exchange sends is
// compared with the one traced at that point. A trace of a misbehaving instrument becomes a
// repeatable run of the program against it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/State.h"
#include "link/ChunkTrace.h"
#include "protocol/Exchange.h"
#include "protocol/Link.h"

namespace vandrel {

class TraceReplay : public Link, public CommTimer {
 public:
  enum class Outcome {
    Finished,      // the operation reached its completion message
    Differs,       // a command sent differs from the traced one (see Difference)
    TimedOut,      // the trace ends while the exchange still waits for a reply
    Disconnected,  // the exchange ended without completing (a failed write)
  };

  explicit TraceReplay(std::vector<TracedChunk> chunks) : chunks_(std::move(chunks)) {}

  // Brings the connection up, starts the operation set in the exchange's state and plays the
  // trace through it.
  Outcome Run(Exchange& exchange);

  // After Differs: "trace differs at chunk K: sent HEX, traced HEX", K counting the trace's
  // chunks from 1 in both directions; "-" stands for a command that is not there.
  const std::string& Difference() const { return difference_; }

  // For a write of names: the names (and which cells hold results) as the traced commands carry
  // them, so that the exchange sends what the traced run sent. Also tells whether the traced run
  // erased the results first.
  void NamesFromTrace(State& state) const;

  bool LinkConnected() const override { return connected_; }
  bool WriteData(std::span<const uint8_t> bytes) override;
  void Disconnect() override { connected_ = false; }
  void Restart() override { timerRunning_ = true; }
  void Stop() override { timerRunning_ = false; }

 private:
  Outcome Differ(size_t chunk, const std::string& sent, const std::string& traced);

  std::vector<TracedChunk> chunks_;
  std::vector<std::vector<uint8_t>> sent_;
  std::string difference_;
  bool connected_ = false;
  bool timerRunning_ = false;
};

}  // namespace vandrel
