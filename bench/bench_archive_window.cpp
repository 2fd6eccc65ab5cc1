// The archive window over 10,000 reads, offscreen: from the button to the list on screen (the
// archive listed, the instrument filter filled, the table model reset and painted once); and the
// office's archive of 100,000 reads that came from the laboratory's server, listed alone and in
// the window.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>

#include "app/ArchiveWindow.h"
#include "archive/Archive.h"
#include "archive/SqliteSync.h"
#include "bench/OffscreenApp.h"

namespace {

using namespace vandrel;

using bench::OffscreenApp;

class NoDialogs : public MessageOnlyDialogs {
 public:
  Answer Message(std::string_view, std::string_view, MessageIcon, MessageButtons) override {
    return Answer::Ok;
  }
};

void BM_ArchiveWindowOpen(benchmark::State& bench) {
  constexpr int kReads = 10000;
  OffscreenApp app;
  QTemporaryDir folder;
  const std::filesystem::path path = folder.filePath("archive.sqlite").toStdString();
  auto opened = OpenArchive(path);
  if (!opened) return bench.SkipWithError(opened.status().message().c_str());
  Archive& archive = **opened;
  // A few named results a read; seven instruments for the filter.
  MeasurementStore store;
  store.SetObjectName(1, "Obj");
  for (int c = 1; c <= 10; ++c) {
    store.SetCellName(1, c, "Cell " + std::to_string(c));
    store.SetCellRecord(1, c, "143402020132286B6E4EF902154FF902954FC7483750");
  }
  for (int i = 0; i < kReads; ++i) {
    ReadInfo info;
    info.TakenAt = 1700000000 + i * 3600;
    info.Identity = {"MX-41", "000" + std::to_string(i % 7), "0193"};
    if (!archive.Add(info, store)) return bench.SkipWithError("could not fill the archive");
  }
  NoDialogs dialogs;
  int rows = 0;
  for (auto _ : bench) {
    ArchiveWindow window(archive, dialogs, folder.path().toStdString(), nullptr);
    window.show();
    QApplication::processEvents();
    rows = window.Model().rowCount();
  }
  bench.counters["reads"] = rows;
}
BENCHMARK(BM_ArchiveWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

// A few named results a read, as in the benchmark above.
MeasurementStore SmallStore() {
  MeasurementStore store;
  store.SetObjectName(1, "Obj");
  for (int c = 1; c <= 10; ++c) {
    store.SetCellName(1, c, "Cell " + std::to_string(c));
    store.SetCellRecord(1, c, "143402020132286B6E4EF902154FF902954FC7483750");
  }
  return store;
}

// An archive of 100,000 reads as a sync leaves them: every one downloaded, made on one of twelve
// laptops by its electrician with one of seven instruments. Made once, in one transaction, and
// kept under the temporary folder for later runs.
std::filesystem::path SyncedArchive(int reads) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("vandrel-bench-synced-" + std::to_string(reads) + ".sqlite");
  sqlite3* db = nullptr;
  auto count = [&] {
    sqlite3_stmt* statement = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM reads WHERE uploaded = 1", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
  };
  if (!OpenArchive(path)) return {};
  if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) return {};
  if (count() != reads) {
    sqlite3_exec(db,
                 "BEGIN; DELETE FROM object_verdicts; DELETE FROM read_norms; DELETE FROM cells; "
                 "DELETE FROM objects; DELETE FROM reads",
                 nullptr, nullptr, nullptr);
    const MeasurementStore store = SmallStore();
    for (int i = 0; i < reads; ++i) {
      ReadInfo info;
      info.TakenAt = 1700000000 + int64_t{i} * 600;
      info.Identity = {"MX-41", "000" + std::to_string(i % 7), "0193"};
      const sqlite::ReadOrigin origin{sqlite::NewUuid(), "laptop-" + std::to_string(i % 12),
                                      "electrician-" + std::to_string(i % 12), true};
      int64_t id = 0;
      if (sqlite::InsertRead(db, info, store, BuiltInNormSet(), origin, id) != SQLITE_OK) break;
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  const bool whole = count() == reads;
  sqlite3_close(db);
  return whole ? path : std::filesystem::path();
}

constexpr int kSyncedReads = 100000;

void BM_ArchiveListSynced(benchmark::State& bench) {
  const std::filesystem::path path = SyncedArchive(kSyncedReads);
  auto opened = OpenArchive(path);
  if (path.empty() || !opened) return bench.SkipWithError("could not fill the archive");
  size_t rows = 0;
  for (auto _ : bench) {
    auto list = (*opened)->List({});
    if (!list) return bench.SkipWithError(list.status().message().c_str());
    rows = list->size();
  }
  bench.counters["reads"] = static_cast<double>(rows);
  bench.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ArchiveListSynced)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ArchiveWindowOpenSynced(benchmark::State& bench) {
  OffscreenApp app;
  QTemporaryDir folder;
  const std::filesystem::path path = SyncedArchive(kSyncedReads);
  auto opened = OpenArchive(path);
  if (path.empty() || !opened) return bench.SkipWithError("could not fill the archive");
  NoDialogs dialogs;
  int rows = 0;
  for (auto _ : bench) {
    ArchiveWindow window(**opened, dialogs, folder.path().toStdString(), nullptr);
    window.show();
    QApplication::processEvents();
    rows = window.Model().rowCount();
  }
  bench.counters["reads"] = rows;
}
BENCHMARK(BM_ArchiveWindowOpenSynced)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
