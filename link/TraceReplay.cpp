/*
 * Replays a recorded chunk trace into an Exchange while standing in for both its link and its
 * timer. Run walks the chunks in order and feeds each received chunk to the exchange. Each traced
 * sent chunk is compared with the next command that the exchange has written into sent_ by that
 * point. The outcome then depends on that comparison, on whether the exchange completed and on
 * whether its timer was left running. NamesFromTrace reads names back out of the traced sent
 * frames, so that a write of names can be set up to send the same thing.
 */
#include "link/TraceReplay.h"

#include "data/Bytes.h"
#include "protocol/DeviceFrame.h"

namespace vandrel {

bool TraceReplay::WriteData(std::span<const uint8_t> bytes) {
  if (!connected_) return false;
  sent_.emplace_back(bytes.begin(), bytes.end());
  return true;
}

TraceReplay::Outcome TraceReplay::Differ(size_t chunk, const std::string& sent,
                                         const std::string& traced) {
  difference_ =
      "trace differs at chunk " + std::to_string(chunk) + ": sent " + sent + ", traced " + traced;
  // Marking the link closed makes any later WriteData fail.
  connected_ = false;
  return Outcome::Differs;
}

TraceReplay::Outcome TraceReplay::Run(Exchange& exchange) {
  sent_.clear();
  difference_.clear();
  // Each run starts from a fresh connection and an empty record of sends, so the same replay can
  // be run again.
  connected_ = true;
  timerRunning_ = false;
  exchange.ConnectionUp();
  size_t compared = 0;
  for (size_t k = 0; k < chunks_.size(); ++k) {
    const TracedChunk& chunk = chunks_[k];
    if (chunk.direction == ChunkTrace::Direction::Received) {
      // Bytes that came after the connection was closed reach no exchange, as on a real link.
      if (connected_) exchange.OnData(chunk.bytes);
      continue;
    }
    // This is a traced command with nothing sent to match it. For example, if the third chunk is a
    // sent one and the exchange has written only its earlier commands, then k is 2 and the run
    // reports "differs at chunk 3: sent -".
    if (compared >= sent_.size()) return Differ(k + 1, "-", HexBytes(chunk.bytes));
    if (sent_[compared] != chunk.bytes)
      return Differ(k + 1, HexBytes(sent_[compared]), HexBytes(chunk.bytes));
    ++compared;
  }
  // A command sent after the last traced one is reported one past the trace's end, for example
  // chunk 6 for a five-chunk trace.
  if (compared < sent_.size()) return Differ(chunks_.size() + 1, HexBytes(sent_[compared]), "-");
  if (exchange.OperationCompleted()) return Outcome::Finished;
  // If the timer is still running, a reply was awaited when the trace ran out. Otherwise the
  // exchange stopped without completing.
  if (connected_ && timerRunning_) {
    connected_ = false;
    return Outcome::TimedOut;
  }
  return Outcome::Disconnected;
}

void TraceReplay::NamesFromTrace(State& state) const {
  bool first = true;
  for (const TracedChunk& chunk : chunks_) {
    if (chunk.direction != ChunkTrace::Direction::Sent) continue;
    const std::vector<uint8_t>& b = chunk.bytes;
    // Sync pair, length, checksum, code, object, cell, payload: only whole frames count.
    if (b.size() < 7 || b.size() != b[2] + 4u) continue;
    const uint8_t code = b[4], object = b[5], cell = b[6];
    const std::span<const uint8_t> payload(b.data() + 7, b.size() - 7);
    const std::string name(payload.begin(), payload.end());
    // Only the first whole frame decides whether the traced run began by erasing memory.
    if (first) state.Op.EraseResults = code == EraseMemory;
    first = false;
    if (code == WriteObjectName && MeasurementStore::ValidNumber(object)) {
      state.Store.SetObjectName(object, name);
    } else if (code == WriteCellName && MeasurementStore::ValidNumber(object) &&
               MeasurementStore::ValidNumber(cell)) {
      state.Store.SetCellName(object, cell, name);
    } else if (code == CellResultMap && MeasurementStore::ValidNumber(object)) {
      // Which cells hold a result is all a write of names tells the instrument of them.
      for (int c = 1; c <= kCellCount; ++c) {
        // Cell c maps to bit c−1 of the payload. A cell whose bit would lie past the end of the
        // payload is left untouched.
        const auto bit = static_cast<unsigned>(c - 1);
        if (bit / 8 < payload.size() && TestBit(payload, bit) != 0)
          state.Store.SetCellRecord(object, c, "00");
      }
    }
  }
}

}  // namespace vandrel
