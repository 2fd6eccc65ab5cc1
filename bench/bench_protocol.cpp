// Checksum and de-framing throughput.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "data/Bytes.h"
#include "protocol/FrameAssembler.h"

namespace {

using namespace vandrel;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

void BM_Crc8(benchmark::State& state) {
  const auto bytes = Pattern(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Crc8(bytes));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc8)->Arg(48)->Arg(4096);

// A stream of object-information replies (L = 48, the longest the instruments send), fed in
// chunks of 20 bytes the way a serial link delivers them; each frame ends at a chunk boundary
// so that no frame is lost to the one-reply-per-chunk rule.
void BM_FrameAssembler(benchmark::State& state) {
  constexpr size_t kFrames = 1000;
  const auto body = Pattern(48);
  std::vector<uint8_t> frame{0xAA, 0x55, 48, Crc8(body)};
  frame.insert(frame.end(), body.begin(), body.end());
  std::vector<uint8_t> stream;
  for (size_t i = 0; i < kFrames; ++i) stream.insert(stream.end(), frame.begin(), frame.end());

  FrameAssembler assembler;
  size_t complete = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size();) {
      const size_t frameEnd = (at / frame.size() + 1) * frame.size();
      const size_t take = std::min<size_t>(20, frameEnd - at);
      complete += assembler.Feed(std::span(stream).subspan(at, take)) ? 1 : 0;
      at += take;
    }
  }
  if (complete != kFrames * static_cast<size_t>(state.iterations()))
    state.SkipWithError("frames lost");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(complete), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameAssembler);

}  // namespace
