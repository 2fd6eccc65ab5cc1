// The device report of a full store: 100 objects of 100 cells, every cell an insulation test (the
// widest row: 16 cells), written to an .xlsx file through the in-process spreadsheet. Figures are
// milliseconds per report and result rows per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/Bytes.h"
#include "data/Dialogs.h"
#include "data/State.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"

namespace vandrel {
namespace {

class CountingDialogs final : public MessageOnlyDialogs {
 public:
  int shown = 0;
  Answer Message(std::string_view, std::string_view, MessageIcon, MessageButtons) override {
    ++shown;
    return Answer::Ok;
  }
};

std::string InsulationRecord(int object, int cell) {
  std::vector<uint8_t> body{2, static_cast<uint8_t>(object), static_cast<uint8_t>(cell), 50};
  for (const float r : {1e9f, 2.5e9f, 5e9f, 1.23e10f + static_cast<float>(cell)}) {
    const auto bits = std::bit_cast<uint32_t>(r);
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<uint8_t>(bits >> shift));
  }
  std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
  frame.insert(frame.end(), body.begin(), body.end());
  return RecordText(frame);
}

void BM_FullDeviceReport(benchmark::State& bench) {
  State state;
  state.Identity = {"MX-41", "0007", "0193"};
  for (int n = 1; n <= kObjectCount; ++n) {
    state.Store.SetObjectName(n, "Object " + std::to_string(n));
    for (int c = 1; c <= kCellCount; ++c) {
      state.Store.SetCellName(n, c, "Cell " + std::to_string(c));
      state.Store.SetCellRecord(n, c, InsulationRecord(n, c));
    }
  }
  const auto out = std::filesystem::temp_directory_path() /
                   ("vandrel-bench-" + std::to_string(::getpid()) + ".xlsx");
  CountingDialogs dialogs;
  const reports::ReportSetup setup{dialogs, reports::InProcessSpreadsheet({}), {}, {}, {}, out};
  for (auto _ : bench) {
    if (!reports::MakeReport(state, setup, true) || dialogs.shown != 0) {
      bench.SkipWithError("the report failed");
      break;
    }
  }
  bench.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kObjectCount * kCellCount),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  std::error_code ec;
  bench.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
  std::filesystem::remove(out, ec);
}
BENCHMARK(BM_FullDeviceReport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vandrel
