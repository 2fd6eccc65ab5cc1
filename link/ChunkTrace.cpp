#include "link/ChunkTrace.h"

#include <chrono>
#include <ctime>

namespace vandrel {

ChunkTrace::ChunkTrace(const std::string& path) : file_(std::fopen(path.c_str(), "w")) {}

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
