// Protocols: the insulation protocol of a full MX-41 store and a one-page protocol, as PDF.
#include <benchmark/benchmark.h>

#include "OffscreenApp.h"
#include "data/CellResult.h"
#include "documents/NormsJudge.h"
#include "documents/Protocol.h"
#include "documents/output/ProtocolDocument.h"
#include "norms/Norms.h"
#include "sim/EmulatorMemory.h"

namespace {

using namespace vandrel;

// Builds an emulator memory for the MX-41 model with the given fill and seed, then turns it into a
// store; the same seed always gives the same store.
MeasurementStore Store(sim::Fill fill, uint32_t seed) {
  const sim::EmulatorMemory memory = sim::MakeMemory(sim::Model::Mx41, fill, seed);
  return sim::StoreOfMemory(memory);
}

// The full-store benchmark passes an empty set of objects and the one-page benchmark passes {1};
// the offscreen app object lives across all iterations.
void Protocol(benchmark::State& state, sim::Fill fill, std::set<int> objects) {
  bench::OffscreenApp app;
  const MeasurementStore store = Store(fill, 7);
  const DeviceIdentity identity{"MX-41", "0007", "0193"};
  size_t rows = 0;
  int pages = 0;
  for (auto _ : state) {
    // The model is built anew in each iteration, and the insulation results are judged against the
    // built-in norms, so judging is part of the measured time.
    documents::ProtocolModel model =
        documents::BuildProtocol(documents::ProtocolKind::Insulation, store, identity, {}, objects,
                                 documents::JudgeWith(BuiltInNormSet(), ResultDecoder::Insulation));
    model.Number = {1, 2026};
    const QByteArray pdf = documents::ProtocolPdf(model);
    benchmark::DoNotOptimize(pdf.data());
    rows = model.Rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["ms_per_protocol"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  (void)pages;
}

void BM_InsulationProtocolFullStorePdf(benchmark::State& state) {
  Protocol(state, sim::Fill::Full, {});
}
BENCHMARK(BM_InsulationProtocolFullStorePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OnePageProtocolPdf(benchmark::State& state) { Protocol(state, sim::Fill::Demo, {1}); }
BENCHMARK(BM_OnePageProtocolPdf)->Unit(benchmark::kMillisecond);

}  // namespace
