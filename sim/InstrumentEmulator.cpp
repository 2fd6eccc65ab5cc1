/*
 * Plays the instrument's side of the link. Receive appends the program's bytes to a buffer, and
 * Deframe looks there for sync pairs, checks each frame's length and CRC, and hands each good
 * command body to Answer. Answer acts on the emulated memory and builds one reply frame. Deliver
 * applies the configured faults to that frame (one bad checksum, noise bytes, chunking) and
 * appends its chunks to the output. The reply counter, the command counter and the seeded rng_
 * persist across Receive calls, so fault timing and noise depend on the whole call sequence.
 */
#include "sim/InstrumentEmulator.h"

#include <algorithm>
#include <utility>

#include "data/Bytes.h"
#include "protocol/DeviceFrame.h"

namespace vandrel::sim {
namespace {

// The program never sends more than a 31-byte payload; a longer length byte is a broken frame,
// and waiting for its bytes would swallow the next good command.
constexpr size_t kMaxCommandLength = kBodyHeaderBytes + kMaxSentPayload;
// The map of code 70 covers cells 1..100, one bit each.
constexpr size_t kResultMapBytes = 13;
// Random chunking draws sizes of 1..kMaxChunk bytes, because Below(kMaxChunk) gives 0..7 and one
// is added.
constexpr size_t kMaxChunk = 8;

// Object and cell are zero here rather than echoed from the request.
std::vector<uint8_t> Rejected() { return InstrumentFrame(CommandRejected, 0, 0); }

std::vector<uint8_t> Ack(uint8_t code, uint8_t object, uint8_t cell) {
  return InstrumentFrame(code, object, cell);
}

// Written names go through ReportedName, as NameField does for names read back.
std::string NameFromPayload(std::span<const uint8_t> payload) {
  const std::string raw(payload.begin(), payload.end());
  return std::string(ReportedName(raw));
}

}  // namespace

// Seeding from faults.seed makes the noise and chunk sizes repeat for the same seed and the same
// input.
InstrumentEmulator::InstrumentEmulator(EmulatorOptions options, EmulatorMemory memory)
    : options_(options), memory_(std::move(memory)), rng_(options.faults.seed) {}

// A frame may be split across calls; its unfinished bytes stay in input_ until a later call
// completes them.
std::vector<std::vector<uint8_t>> InstrumentEmulator::Receive(std::span<const uint8_t> bytes) {
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  std::vector<std::vector<uint8_t>> out;
  Deframe(out);
  return out;
}

// Returns a copy; an object outside 1..kEmuObjects gives an empty map.
std::vector<uint8_t> InstrumentEmulator::LastResultMap(int object) const {
  if (object < 1 || object > kEmuObjects) return {};
  return resultMaps_[static_cast<size_t>(object - 1)];
}

// Each pass finds the next sync pair from pos; bytes skipped before it are dropped by the single
// erase at the end.
void InstrumentEmulator::Deframe(std::vector<std::vector<uint8_t>>& out) {
  size_t pos = 0;
  for (;;) {
    size_t start = pos;
    while (start + 1 < input_.size() && !(input_[start] == kSync1 && input_[start + 1] == kSync2)) {
      ++start;
    }
    if (start + 1 >= input_.size()) {
      // No sync pair: keep only a last 0xAA, which may pair with the next chunk's first byte.
      pos = (start < input_.size() && input_[start] == kSync1) ? start : input_.size();
      break;
    }
    // The header is incomplete, so keep it from the sync pair on and wait for more bytes.
    if (input_.size() - start < kFrameHeaderBytes) {
      pos = start;
      break;
    }
    // The length byte counts only the body (body header plus payload), so the frame spans
    // kFrameHeaderBytes + length bytes.
    const size_t length = input_[start + 2];
    if (length < kBodyHeaderBytes || length > kMaxCommandLength) {
      pos = start + 2;  // not a frame; look again from the length byte on
      continue;
    }
    // The body is incomplete; keeping the frame from start lets the next Receive finish it.
    if (input_.size() - start < kFrameHeaderBytes + length) {
      pos = start;
      break;
    }
    const std::span<const uint8_t> body(input_.data() + start + kFrameHeaderBytes, length);
    // The CRC covers only the body and is compared with the fourth header byte.
    if (Crc8(body) != input_[start + 3]) {
      pos = start + 2;  // a damaged frame gets no answer; a good one may start inside it
      continue;
    }
    // The frame is consumed even when silent, so a command ignored now is never answered later.
    pos = start + kFrameHeaderBytes + length;
    if (Silent()) continue;
    ++commandsHandled_;
    // The body starts with code, object and cell; the rest is the payload.
    Deliver(Answer(body[0], body[1], body[2], body.subspan(kBodyHeaderBytes)), out);
  }
  // The erase waits until after the loop because body spans point into input_ and would dangle if
  // it were shrunk earlier.
  input_.erase(input_.begin(), input_.begin() + static_cast<long>(pos));
}

// A negative limit turns this off; with silentAfter 3, replies 0..2 go out and the fourth command
// gets none.
bool InstrumentEmulator::Silent() const {
  const int limit = options_.faults.silentAfter;
  return limit >= 0 && repliesSent_ >= static_cast<size_t>(limit);
}

// Unless variableNameField is set, resize pads with zeros up to kEmuNameBytes or cuts a longer
// name.
std::vector<uint8_t> InstrumentEmulator::NameField(std::string_view name) const {
  const std::string_view reported = ReportedName(name);
  std::vector<uint8_t> field(reported.begin(), reported.end());
  if (!options_.variableNameField) field.resize(kEmuNameBytes, 0);
  return field;
}

std::vector<uint8_t> InstrumentEmulator::Answer(uint8_t code, uint8_t object, uint8_t cell,
                                                std::span<const uint8_t> payload) {
  const bool legacy = options_.legacy;
  // Numbers outside 1..100 give nullptr: such requests are answered but change nothing.
  EmuObject* target = memory_.Object(object);
  // This is null when either the object or the cell number is out of range.
  EmuCell* targetCell = memory_.Cell(object, cell);
  switch (code) {
    case ReadObjectInfo: {
      if (legacy) return Rejected();
      // The payload is the name field followed by the cell map; an unknown object gives an empty
      // name and an all-zero map.
      std::vector<uint8_t> reply = NameField(target != nullptr ? target->Name : std::string());
      std::array<uint8_t, kCellMapBytes> map{};
      if (target != nullptr) map = CellMapOf(*target);
      reply.insert(reply.end(), map.begin(), map.end());
      return InstrumentFrame(ReadObjectInfo, object, 0, reply);
    }
    case EraseMemory:
      if (legacy) return Rejected();
      // Every object is cleared, whatever object number the request carries.
      for (EmuObject& each : memory_.Objects) each = EmuObject{};
      return Ack(EraseMemory, object, cell);
    case CellResultMap:
      if (legacy) return Rejected();
      // A non-null target means the object passed the range check, so object - 1 indexes
      // resultMaps_; a 20-byte payload keeps only its first 13 bytes.
      if (target != nullptr) {
        resultMaps_[static_cast<size_t>(object - 1)].assign(
            payload.begin(),
            payload.begin() + static_cast<long>(std::min(payload.size(), kResultMapBytes)));
      }
      // This is acknowledged even when the object is out of range and nothing was stored.
      return Ack(CellResultMap, object, 0);
    case WriteObjectName:
      if (target != nullptr) target->Name = NameFromPayload(payload);
      return Ack(WriteObjectName, object, 0);
    case WriteCellName:
      // Only in the legacy set with this option does an empty name reset the whole cell and ack
      // with EraseCellAck; otherwise an empty name is simply written.
      if (legacy && options_.eraseAckForEmptyCellName && payload.empty()) {
        if (targetCell != nullptr) *targetCell = EmuCell{};
        return Ack(EraseCellAck, object, cell);
      }
      if (targetCell != nullptr) targetCell->Name = NameFromPayload(payload);
      return Ack(WriteCellName, object, cell);
    case CloseNames:
      return Ack(CloseNames, object, 0);
    case ReadObjectName:
      return InstrumentFrame(ReadObjectName, object, 0,
                             NameField(target != nullptr ? target->Name : std::string()));
    case ReadCellName:
      return InstrumentFrame(ReadCellName, object, cell,
                             NameField(targetCell != nullptr ? targetCell->Name : std::string()));
    case ReadCellRecord:
      return RecordReply(memory_, object, cell);
    default:
      return Rejected();
  }
}

// The corruption test reads repliesSent_ before it is incremented, which makes corruptChecksumAt a
// 0-based reply index.
void InstrumentEmulator::Deliver(std::vector<uint8_t> frame,
                                 std::vector<std::vector<uint8_t>>& out) {
  const Faults& faults = options_.faults;
  if (faults.corruptChecksumAt >= 0 &&
      repliesSent_ == static_cast<size_t>(faults.corruptChecksumAt)) {
    // XOR with a nonzero mask always changes the checksum byte.
    frame[3] = static_cast<uint8_t>(frame[3] ^ 0x5A);
  }
  // The corrupted reply counts as sent, so Silent's limit includes it.
  ++repliesSent_;

  std::vector<uint8_t> bytes;
  bytes.reserve(faults.noiseBytes + frame.size());
  for (size_t i = 0; i < faults.noiseBytes; ++i) {
    auto b = static_cast<uint8_t>(rng_.Below(256));
    // No sync pair inside the noise, so the frame that follows is the first one found.
    if (b == kSync2 && !bytes.empty() && bytes.back() == kSync1) b = 0x54;
    bytes.push_back(b);
  }
  bytes.insert(bytes.end(), frame.begin(), frame.end());

  // Each call handles one reply's bytes, so no chunk ever mixes two replies.
  switch (faults.chunking) {
    case Faults::Chunking::Whole:
      out.push_back(std::move(bytes));
      break;
    case Faults::Chunking::ByteByByte:
      for (uint8_t b : bytes) out.push_back({b});
      break;
    case Faults::Chunking::Random:
      // An 11-byte reply with draws of 8 and then 5 gives chunks of 8 and 3. Noise and chunking
      // share rng_, so changing noiseBytes shifts later chunk sizes.
      for (size_t at = 0; at < bytes.size();) {
        const size_t size =
            std::min(bytes.size() - at, 1 + static_cast<size_t>(rng_.Below(kMaxChunk)));
        out.emplace_back(bytes.begin() + static_cast<long>(at),
                         bytes.begin() + static_cast<long>(at + size));
        at += size;
      }
      break;
  }
}

}  // namespace vandrel::sim
