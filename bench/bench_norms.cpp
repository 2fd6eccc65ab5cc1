// Judging a full store of 100 x 100 cells against the built-in norm set and against a set with
// rules (what the window does after a read or an open, and the check command for a whole file).
#include <benchmark/benchmark.h>

#include "data/CellResult.h"
#include "data/ModelTable.h"
#include "norms/Verdict.h"
#include "sim/EmulatorMemory.h"

namespace vandrel {
namespace {

MeasurementStore FullStore(sim::Model model) {
  const sim::EmulatorMemory memory = sim::MakeMemory(model, sim::Fill::Full, 11);
  return sim::StoreOfMemory(memory);
}

void Judge(benchmark::State& bench, sim::Model model, const NormSet& set) {
  const MeasurementStore store = FullStore(model);
  const ResultDecoder decoder = DecoderForModel(sim::ModelName(model));
  for (auto _ : bench) {
    StoreVerdicts verdicts = JudgeStore(store, decoder, set);
    benchmark::DoNotOptimize(verdicts);
  }
  bench.counters["cells/s"] = benchmark::Counter(static_cast<double>(kObjectCount * kCellCount),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

const NormSet& RuleSet() {
  static const NormSet set = *ParseNormSet(
                                  "norm panel = insulation >= 2e6\n"
                                  "norm e10 = earth <= 10\n"
                                  "apply Щит */Ввод* = panel, e10\n"
                                  "apply */ГЗШ* = bond-005\n"
                                  "apply ТП-? */* = e10\n",
                                  "bench")
                                  .Set;
  return set;
}

void BM_JudgeFullStoreMX41(benchmark::State& bench) {
  Judge(bench, sim::Model::Mx41, BuiltInNormSet());
}
void BM_JudgeFullStoreTG50(benchmark::State& bench) {
  Judge(bench, sim::Model::Tg50, BuiltInNormSet());
}
void BM_JudgeFullStoreMX41WithRules(benchmark::State& bench) {
  Judge(bench, sim::Model::Mx41, RuleSet());
}
BENCHMARK(BM_JudgeFullStoreMX41)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeFullStoreTG50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeFullStoreMX41WithRules)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vandrel
