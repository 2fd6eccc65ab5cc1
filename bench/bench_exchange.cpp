// A whole read of a full instrument (100 x 100 named cells with records) through the real
// exchange against the zero-latency in-process emulator.
#include <benchmark/benchmark.h>

#include "data/State.h"
#include "protocol/Exchange.h"
#include "sim/EmulatorLink.h"
#include "sim/InstrumentEmulator.h"

namespace {

// Every view callback does nothing, so the timing covers the exchange and the emulator and no
// display work.
class QuietView : public vandrel::ExchangeView {
 public:
  void ToolsStateSet(bool) override {}
  void PbSetPosition(int, int) override {}
  void ObjectNameShow(int) override {}
  void CellNameShow(int, int) override {}
  void CellResultShow(int, int) override {}
  void StoreCleared() override {}
  void StatusText(int, std::string_view) override {}
  void OperationFinished(std::string_view) override {}
};

void FullRead(benchmark::State& bench, bool legacy) {
  using namespace vandrel;
  sim::EmulatorOptions options;
  options.legacy = legacy;
  const auto memory = sim::MakeMemory(options.model, sim::Fill::Full, 1);
  size_t exchanges = 0;
  for (auto _ : bench) {
    // The emulator, state, view and link are built anew in each iteration from the same full
    // memory, so every read starts from an empty state.
    sim::InstrumentEmulator emulator(options, memory);
    State state;
    QuietView view;
    sim::EmulatorLink link(emulator);
    Exchange exchange(state, link, view, link.Timer());
    // Run drives the exchange to its end against the emulator; any outcome other than Finished
    // marks the benchmark as failed.
    if (link.Run(exchange) != sim::EmulatorLink::Outcome::Finished) bench.SkipWithError("failed");
    // Frames written are summed over all iterations and reported as a rate per second.
    exchanges += link.FramesWritten();
  }
  bench.counters["exchanges/s"] =
      benchmark::Counter(static_cast<double>(exchanges), benchmark::Counter::kIsRate);
}

void BM_FullReadExtended(benchmark::State& bench) { FullRead(bench, false); }
void BM_FullReadLegacy(benchmark::State& bench) { FullRead(bench, true); }
BENCHMARK(BM_FullReadExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullReadLegacy)->Unit(benchmark::kMillisecond);

}  // namespace
