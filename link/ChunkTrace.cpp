/*
 * Writes a trace file of link traffic and reads one back. Record writes one line per chunk: a
 * local time stamp with milliseconds, then TX or RX and the bytes as hex. Note writes the time
 * stamp, "--" and free text. Both flush each line as it is written. ParseTrace turns such text
 * back into chunks, skipping notes and blank lines, and stops at the first malformed line with a
 * message naming it.
 */
#include "link/ChunkTrace.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace vandrel {

// When the file cannot be opened, file_ stays empty and Record and Note then write nothing.
ChunkTrace::ChunkTrace(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

// Upper-case digit pairs separated by single blanks, e.g. {0xAA, 0x05} gives "AA 05"; an empty
// span gives an empty string.
std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0x0F]);
  }
  return text;
}

namespace {
std::string Timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Only the sub-second part, e.g. 1234 ms past a whole second gives 234, written as ".234".
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
  std::snprintf(buffer + n, sizeof buffer - n, ".%03d", static_cast<int>(millis));
  return buffer;
}
}  // namespace

void ChunkTrace::Record(Direction direction, std::span<const uint8_t> bytes) {
  if (!file_) return;
  std::fprintf(file_.get(), "%s %s %s\n", Timestamp().c_str(),
               direction == Direction::Sent ? "TX" : "RX", HexBytes(bytes).c_str());
  std::fflush(file_.get());
}

void ChunkTrace::Note(const std::string& text) {
  if (!file_) return;
  std::fprintf(file_.get(), "%s -- %s\n", Timestamp().c_str(), text.c_str());
  std::fflush(file_.get());
}

}  // namespace vandrel

namespace vandrel {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of "AA 55 03" (blank-separated pairs of hex digits); nothing when malformed.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  // Runs of blanks are skipped, but a lone trailing digit ("AA 5") fails at the next check.
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    // A pair must be followed by a blank or the end, so "AAB" is rejected rather than read as AA.
    if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<TracedChunk>> ParseTrace(std::string_view text, std::string& error) {
  std::vector<TracedChunk> chunks;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    // Lines ending in CRLF are accepted too.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // The time stamp, then "TX", "RX" or "--".
    const size_t gap = line.find(' ');
    // A line with no blank leaves rest empty, so its kind is neither marker and it is reported.
    const std::string_view rest =
        gap == std::string_view::npos ? std::string_view{} : line.substr(gap + 1);
    const std::string_view kind = rest.substr(0, 2);
    if (kind == "--") continue;
    if ((kind != "TX" && kind != "RX") || (rest.size() > 2 && rest[2] != ' ')) {
      error = "строка " + std::to_string(lineNumber) + ": не строка трассировки";
      return std::nullopt;
    }
    // The min lets a bare "TX" line give a chunk with no bytes instead of reading past the end.
    auto bytes = ParseHex(rest.substr(std::min<size_t>(rest.size(), 3)));
    if (!bytes) {
      error = "строка " + std::to_string(lineNumber) + ": неверные байты";
      return std::nullopt;
    }
    chunks.push_back({kind == "TX" ? ChunkTrace::Direction::Sent : ChunkTrace::Direction::Received,
                      std::move(*bytes)});
  }
  return chunks;
}

}  // namespace vandrel
