// The results archive on its own SQLite files: keeping a full read, listing 10,000 reads, and the
// history of one measurement over 1,000 full reads (10 million cells). Figures are milliseconds
// per operation; the archives are built once per run in the temporary folder (the large one is
// kept there between runs, since building it takes a while).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "data/Cp1251.h"
#include "sim/EmulatorMemory.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// The store a read of the emulated instrument leaves: every object and cell named, every cell
// holding a record.
MeasurementStore FullStore(sim::Model model, uint32_t seed) {
  const auto memory = sim::MakeMemory(model, sim::Fill::Full, seed);
  return sim::StoreOfMemory(memory);
}

ReadInfo Info(int64_t takenAt) {
  ReadInfo info;
  info.TakenAt = takenAt;
  info.Identity = {"MX-41", "0007", "0193"};
  info.BluetoothName = "MX-41 0007-0193";
  return info;
}

fs::path Scratch(const std::string& name) {
  return fs::temp_directory_path() / ("vandrel-bench-" + std::to_string(::getpid()) + "-" + name);
}

void RemoveArchive(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    fs::remove(path.string() + suffix, error);
  }
}

std::shared_ptr<Archive> OpenOrSkip(benchmark::State& state, const fs::path& path) {
  auto opened = OpenArchive(path);
  if (!opened) {
    state.SkipWithError(opened.status().message().c_str());
    return nullptr;
  }
  return *opened;
}

// One full read (10,000 cells) kept in one transaction, into an archive that grows as it runs.
void BM_ArchiveFullRead(benchmark::State& state) {
  const fs::path path = Scratch("add.sqlite");
  RemoveArchive(path);
  auto archive = OpenOrSkip(state, path);
  if (!archive) return;
  const MeasurementStore store = FullStore(sim::Model::Mx41, 1);
  int64_t t = 0;
  for (auto _ : state) {
    const auto id = archive->Add(Info(++t), store);
    if (!id) state.SkipWithError(id.status().message().c_str());
  }
  state.counters["cells"] = kObjectCount * kCellCount;
  archive.reset();
  RemoveArchive(path);
}
BENCHMARK(BM_ArchiveFullRead)->Unit(benchmark::kMillisecond)->Iterations(50);

// The list of 10,000 reads, newest first, with the lines vandrel-cli archive list prints.
void BM_ArchiveList(benchmark::State& state) {
  constexpr int kReads = 10000;
  const fs::path path = Scratch("list.sqlite");
  RemoveArchive(path);
  auto archive = OpenOrSkip(state, path);
  if (!archive) return;
  // Small reads: the list never looks at the cells.
  MeasurementStore store;
  const MeasurementStore full = FullStore(sim::Model::Mx41, 2);
  store.SetObjectName(1, full.ObjectName(1));
  for (int c = 1; c <= 10; ++c) {
    store.SetCellName(1, c, full.CellName(1, c));
    store.SetCellRecord(1, c, full.CellRecord(1, c));
  }
  for (int i = 0; i < kReads; ++i)
    if (!archive->Add(Info(1700000000 + i * 3600), store)) {
      state.SkipWithError("could not fill the archive");
      return;
    }
  archive.reset();
  size_t bytes = 0;
  for (auto _ : state) {
    // Opened afresh each time, as the command line does.
    auto opened = OpenArchive(path);
    const auto reads = (*opened)->List({});
    std::string out;
    for (const ReadSummary& r : *reads) {
      out += std::to_string(r.Id);
      out += '\t';
      out += std::to_string(r.Info.TakenAt);
      out += '\t';
      out += Cp1251ToUtf8(r.Info.Identity.Model);
      out += '\t';
      out += SerialText(r.Info.Identity);
      out += '\t';
      out += ReadSourceText(r.Info.Source);
      out += r.Info.Complete ? "\tyes\t" : "\tno\t";
      out += std::to_string(r.Results);
      out += '\n';
    }
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["reads"] = kReads;
  state.counters["out_bytes"] = static_cast<double>(bytes);
  RemoveArchive(path);
}
BENCHMARK(BM_ArchiveList)->Unit(benchmark::kMillisecond)->Iterations(20);

// The history of one cell over 1,000 full reads: 10 million cells in the archive.
void BM_ArchiveTrend(benchmark::State& state) {
  constexpr int kReads = 1000;
  const fs::path path = fs::temp_directory_path() / "vandrel-bench-trend-1000-full-reads.sqlite";
  std::vector<MeasurementStore> stores;
  for (uint32_t seed = 1; seed <= 4; ++seed) stores.push_back(FullStore(sim::Model::Mx41, seed));
  {
    auto archive = OpenOrSkip(state, path);
    if (!archive) return;
    const auto reads = archive->List({});
    const int have = reads ? static_cast<int>(reads->size()) : 0;
    for (int i = have; i < kReads; ++i)
      if (!archive->Add(Info(1600000000 + int64_t{i} * 86400), stores[i % stores.size()])) {
        state.SkipWithError("could not fill the archive");
        return;
      }
  }
  const TrendQuery query{ResultDecoder::Insulation, stores[0].ObjectName(50),
                         stores[0].CellName(50, 50)};
  size_t points = 0;
  for (auto _ : state) {
    auto opened = OpenArchive(path);
    const auto trend = (*opened)->Trend(query);
    points = trend ? trend->size() : 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["cells"] = static_cast<double>(kReads) * kObjectCount * kCellCount;
}
BENCHMARK(BM_ArchiveTrend)->Unit(benchmark::kMillisecond)->Iterations(20);

// The office's filters over a laboratory's 100,000 reads, each with three named objects: the
// reads of one customer site (typed in small letters, kept in capitals), of one month, and of
// both. Arg: 0 site, 1 month, 2 site and month.
void BM_ArchiveListFiltered(benchmark::State& state) {
  constexpr int kReads = 100000;
  const fs::path path = fs::temp_directory_path() / "vandrel-bench-list-100000-sites.sqlite";
  {
    auto archive = OpenOrSkip(state, path);
    if (!archive) return;
    const auto reads = archive->List({});
    const int have = reads ? static_cast<int>(reads->size()) : 0;
    for (int i = have; i < kReads; ++i) {
      MeasurementStore store;
      store.SetObjectName(1, Utf8ToCp1251("ПОДСТАНЦИЯ №" + std::to_string(i % 500)));
      store.SetObjectName(2, Utf8ToCp1251("Щит " + std::to_string(i % 37)));
      store.SetObjectName(3, Utf8ToCp1251("Котельная"));
      // Ten reads an hour, day and night, for about a year.
      if (!archive->Add(Info(1700000000 + int64_t{i} * 360), store)) {
        state.SkipWithError("could not fill the archive");
        return;
      }
    }
  }
  ReadFilter filter;
  if (state.range(0) != 1) filter.Site = "подстанция №42";
  if (state.range(0) != 0) {
    filter.From = 1700000000 + int64_t{30} * 86400;
    filter.Until = *filter.From + int64_t{30} * 86400;
  }
  auto opened = OpenArchive(path);
  if (!opened) return state.SkipWithError(opened.status().message().c_str());
  size_t matched = 0;
  for (auto _ : state) {
    const auto reads = (*opened)->List(filter);
    matched = reads ? reads->size() : 0;
    benchmark::DoNotOptimize(matched);
  }
  state.counters["reads"] = kReads;
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_ArchiveListFiltered)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace vandrel
