// Saving and opening a full data file: 100 objects of 100 cells, every name at its full 20
// characters and every cell holding a 20-byte record. Figures are milliseconds per file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "files/DataFile.h"

namespace vandrel {
namespace {

// Every name is padded with dots to kNameMaxLength, and each record byte is n*c+i cut to eight
// bits, so for object 100, cell 100 the first byte is 10000 mod 256 = 16.
MeasurementStore FullStore() {
  MeasurementStore store;
  for (int n = 1; n <= kObjectCount; ++n) {
    std::string name = "\xCE\xE1\xFA\xE5\xEA\xF2 " + std::to_string(n);  // "Объект n"
    name.resize(kNameMaxLength, '.');
    store.SetObjectName(n, name);
    for (int c = 1; c <= kCellCount; ++c) {
      std::string cellName = "\xDF\xF7\xE5\xE9\xEA\xE0 " + std::to_string(c);  // "Ячейка c"
      cellName.resize(kNameMaxLength, '.');
      store.SetCellName(n, c, cellName);
      std::array<uint8_t, 20> record{};
      for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(n * c + i);
      store.SetCellRecord(n, c, RecordText(record));
    }
  }
  return store;
}

const DeviceIdentity kIdentity{"TG50-1", "1234", "5678"};

// The process id in the name keeps benchmark processes running at the same time from writing the
// same temporary file.
std::filesystem::path BenchFile() {
  return std::filesystem::temp_directory_path() /
         ("vandrel-bench-" + std::to_string(::getpid()) + ".csv");
}

// Takes the byte count of the last iteration and assumes every iteration handled the same amount,
// which holds because each one builds its text from the same store.
void ReportFileSize(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_DataFileText(benchmark::State& state) {
  const MeasurementStore store = FullStore();
  size_t bytes = 0;
  for (auto _ : state) {
    // Only the building of the text is timed here; nothing touches the disk.
    const std::string text = DataFileText(store, kIdentity);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  ReportFileSize(state, bytes);
}
BENCHMARK(BM_DataFileText)->Unit(benchmark::kMillisecond);

// Build the text and save it the safe way: temporary file, fsync, rename.
void BM_SaveDataFile(benchmark::State& state) {
  const MeasurementStore store = FullStore();
  const std::filesystem::path path = BenchFile();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = DataFileText(store, kIdentity);
    // A failed save stops the loop; bytes then keeps its last good size, or 0 if the first save
    // failed.
    if (const Status saved = SaveDataFileAtomically(path, text); !saved) {
      state.SkipWithError(saved.message().c_str());
      break;
    }
    bytes = text.size();
  }
  // The file is removed after timing so the run leaves no temporary file behind.
  std::filesystem::remove(path);
  ReportFileSize(state, bytes);
}
BENCHMARK(BM_SaveDataFile)->Unit(benchmark::kMillisecond);

void BM_ParseAndApply(benchmark::State& state) {
  // The text is built once, outside the timed loop, so only parsing it and applying it into the
  // same store and identity are measured.
  const std::string text = DataFileText(FullStore(), kIdentity);
  MeasurementStore store;
  DeviceIdentity identity;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ApplyDataFile(text, store, identity));
  }
  ReportFileSize(state, text.size());
}
BENCHMARK(BM_ParseAndApply)->Unit(benchmark::kMillisecond);

// Read the file from disk (page cache), parse and apply it.
void BM_OpenDataFile(benchmark::State& state) {
  const std::filesystem::path path = BenchFile();
  const std::string written = DataFileText(FullStore(), kIdentity);
  // The file is written once before timing; if that fails, nothing is measured.
  if (const Status saved = SaveDataFileAtomically(path, written); !saved) {
    state.SkipWithError(saved.message().c_str());
    return;
  }
  std::string error;
  MeasurementStore store;
  DeviceIdentity identity;
  for (auto _ : state) {
    // Each iteration rereads the whole file; when ReadWholeFile returns nothing, its message is in
    // error and is reported before the loop stops.
    const auto text = ReadWholeFile(path, error);
    if (!text) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(ApplyDataFile(*text, store, identity));
  }
  std::filesystem::remove(path);
  ReportFileSize(state, written.size());
}
BENCHMARK(BM_OpenDataFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vandrel
