// A trace of every chunk sent to and received from an instrument: one line per chunk with the
// local time, the direction and the bytes in hexadecimal. It is what we ask a user for when an
// instrument misbehaves, and it can be replayed into the emulator.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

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

}  // namespace vandrel
