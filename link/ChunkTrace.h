// A trace of every chunk sent to and received from an instrument: one line per chunk with the
// local time, the direction and the bytes in hexadecimal, and notes of connection events. It is
// what we ask a user for when an instrument misbehaves, and `vandrel-cli replay` feeds it back
// through the exchange.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

class ChunkTrace {
 public:
  enum class Direction { Sent, Received };

  // Opens (truncates) the file; Ok() tells whether that worked.
  explicit ChunkTrace(const std::string& path);
  bool Ok() const { return file_ != nullptr; }
  void Record(Direction direction, std::span<const uint8_t> bytes);
  void Note(const std::string& text);

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

// "AA 55 03 4D" style text of the bytes.
std::string HexBytes(std::span<const uint8_t> bytes);

// One chunk line of a trace.
struct TracedChunk {
  ChunkTrace::Direction direction;
  std::vector<uint8_t> bytes;
};

// The chunks of a trace's text in order; notes are passed over. Nothing (and the line number
// with what is wrong in error) when a line is neither a chunk nor a note.
std::optional<std::vector<TracedChunk>> ParseTrace(std::string_view text, std::string& error);

}  // namespace vandrel
