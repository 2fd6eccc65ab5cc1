// The instrument's side of the link: takes the program's bytes, finds its command frames, acts on
// them against an emulated memory and returns the reply frames, with optional transport faults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/EmulatorMemory.h"
#include "sim/Rng.h"

namespace vandrel::sim {

struct Faults {
  enum class Chunking {
    Whole,       // each reply (with its noise) in one chunk
    ByteByByte,  // one byte a chunk
    Random,      // chunks of 1..8 bytes, sizes drawn from the seed
  } chunking = Chunking::Whole;
  size_t noiseBytes = 0;       // random bytes before every reply frame (never forming AA 55)
  int corruptChecksumAt = -1;  // 0-based index of the one reply whose checksum byte is wrong
  int silentAfter = -1;        // answer this many commands, then neither act nor answer any more
  int latencyMs = 0;           // a hint for the transport that delivers the replies
  uint32_t seed = 1;           // noise bytes and random chunk sizes
};

struct EmulatorOptions {
  Model model = Model::Mx41;
  // Legacy command set: 64, 70 and 71 are rejected with 46, like every unknown code.
  bool legacy = false;
  // Name fields of replies 64, 5 and 7 as long as the name (object information then has
  // L = 28 + n) instead of 20 zero-padded bytes.
  bool variableNameField = false;
  // Legacy set only: an empty cell name written to a cell clears the cell's name and result and
  // is acknowledged with 9 instead of 6, as instruments that erase cell by cell do.
  bool eraseAckForEmptyCellName = false;
  Faults faults;
};

class InstrumentEmulator {
 public:
  InstrumentEmulator(EmulatorOptions options, EmulatorMemory memory);

  // Bytes written by the program, split anyhow. Returns the chunks to deliver, in order; a chunk
  // never holds bytes of two replies. Empty when silent or no command is complete yet.
  std::vector<std::vector<uint8_t>> Receive(std::span<const uint8_t> bytes);

  const EmulatorMemory& Memory() const { return memory_; }
  EmulatorMemory& Memory() { return memory_; }
  const EmulatorOptions& Options() const { return options_; }

  // Replies sent so far, the corrupted one included.
  size_t RepliesSent() const { return repliesSent_; }
  // Command frames acted on so far (frames with a bad checksum or after silence not counted).
  size_t CommandsHandled() const { return commandsHandled_; }
  // The result map last received with code 70 for the object (1..100); empty when none came.
  std::vector<uint8_t> LastResultMap(int object) const;

 private:
  // Takes complete command frames off the front of the input; bad ones are skipped.
  void Deframe(std::vector<std::vector<uint8_t>>& out);
  std::vector<uint8_t> Answer(uint8_t code, uint8_t object, uint8_t cell,
                              std::span<const uint8_t> payload);
  std::vector<uint8_t> NameField(std::string_view name) const;
  void Deliver(std::vector<uint8_t> frame, std::vector<std::vector<uint8_t>>& out);
  bool Silent() const;

  EmulatorOptions options_;
  EmulatorMemory memory_;
  std::vector<uint8_t> input_;
  std::array<std::vector<uint8_t>, kEmuObjects> resultMaps_;
  size_t repliesSent_ = 0;
  size_t commandsHandled_ = 0;
  Rng rng_;
};

}  // namespace vandrel::sim
