// Device reports of full stores (100 objects of 100 cells, a record in every cell: 10,302 rows)
// written to an .xlsx file through the in-process spreadsheet. The insulation store has the
// widest row (16 single cells); the dense store mixes the insulation tester's kinds, so most of
// its rows hold merged blocks, as do the earth tester's. Figures are milliseconds per report and
// result rows per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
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

void AppendSingle(std::vector<uint8_t>& bytes, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
}

std::string Record(int object, int cell, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body{2, static_cast<uint8_t>(object), static_cast<uint8_t>(cell)};
  body.insert(body.end(), data.begin(), data.end());
  std::vector<uint8_t> frame{static_cast<uint8_t>(body.size()), Crc8(body)};
  frame.insert(frame.end(), body.begin(), body.end());
  return RecordText(frame);
}

std::string InsulationRecord(int object, int cell) {
  std::vector<uint8_t> data{50};
  for (const float r : {1e9f, 2.5e9f, 5e9f, 1.23e10f + static_cast<float>(cell)})
    AppendSingle(data, r);
  return Record(object, cell, data);
}

// Every kind of the insulation tester in turn: insulation test, classification voltage,
// breakdown voltage, bonding resistance.
std::string MixedMx41Record(int object, int cell) {
  switch (cell % 4) {
    case 0:
      return InsulationRecord(object, cell);
    case 1:
    case 2: {
      const auto volts = static_cast<uint16_t>(100 + cell * 10);
      return Record(object, cell,
                    {static_cast<uint8_t>(cell % 4), static_cast<uint8_t>(volts),
                     static_cast<uint8_t>(volts >> 8)});
    }
    default: {
      std::vector<uint8_t> data{3};
      AppendSingle(data, 0.05f * static_cast<float>(cell));
      return Record(object, cell, data);
    }
  }
}

// Every mode of the earth tester in turn.
std::string EarthRecord(int object, int cell) {
  const auto mode = static_cast<uint8_t>(cell % 8);
  std::vector<uint8_t> data{static_cast<uint8_t>(mode | 0x08), 20};
  AppendSingle(data, 25.3f + static_cast<float>(cell));
  AppendSingle(data, 2.5f);
  return Record(object, cell, data);
}

void DeviceReport(benchmark::State& bench, const char* model,
                  const std::function<std::string(int, int)>& record) {
  State state;
  state.Identity = {model, "0007", "0193"};
  for (int n = 1; n <= kObjectCount; ++n) {
    state.Store.SetObjectName(n, "Object " + std::to_string(n));
    for (int c = 1; c <= kCellCount; ++c) {
      state.Store.SetCellName(n, c, "Cell " + std::to_string(c));
      state.Store.SetCellRecord(n, c, record(n, c));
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

void BM_FullDeviceReport(benchmark::State& bench) {
  DeviceReport(bench, "MX-41", InsulationRecord);
}
BENCHMARK(BM_FullDeviceReport)->Unit(benchmark::kMillisecond);

void BM_DenseDeviceReport(benchmark::State& bench) {
  DeviceReport(bench, "MX-41", MixedMx41Record);
}
BENCHMARK(BM_DenseDeviceReport)->Unit(benchmark::kMillisecond);

void BM_DenseEarthDeviceReport(benchmark::State& bench) {
  DeviceReport(bench, "TG50", EarthRecord);
}
BENCHMARK(BM_DenseEarthDeviceReport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vandrel
