// The sync with the laboratory's server: uploading and downloading 50 full reads (a day's work of
// a laboratory) and 1,000 full reads (10 million cells), against a throw-away PostgreSQL server
// on this machine (tests/server/pg-test-server; skipped when PostgreSQL is not installed).
// Figures: milliseconds per sync, reads and cells per second.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/Archive.h"
#include "archive/PgDb.h"
#include "archive/Server.h"
#include "sim/EmulatorMemory.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// One server for the whole run, stopped when the program ends.
class BenchServer {
 public:
  // The server is created on first use and its destructor runs at program exit, so every sync
  // benchmark shares one server.
  static BenchServer& Get() {
    static BenchServer server;
    return server;
  }
  const std::string& Error() const { return error_; }
  // Connects through the Unix socket directory inside dir_, on the port that the start script
  // printed.
  std::string Conninfo() const {
    return "host=" + dir_ + "/socket port=" + std::to_string(port_) +
           " user=vandrel_admin dbname=postgres";
  }
  ~BenchServer() {
    // This runs whenever dir_ is set, even if starting failed, and it discards the script's
    // output.
    if (!dir_.empty())
      std::system(("'" VANDREL_PG_TEST_SERVER "' stop '" + dir_ + "' >/dev/null 2>&1").c_str());
  }

 private:
  BenchServer() {
    dir_ =
        (fs::temp_directory_path() / ("vandrel-bench-pg-" + std::to_string(::getpid()))).string();
    // The start script takes the directory and this process's id and prints the port on its first
    // line of output.
    FILE* pipe = popen(
        ("'" VANDREL_PG_TEST_SERVER "' start '" + dir_ + "' " + std::to_string(::getpid())).c_str(),
        "r");
    char line[32] = {};
    const bool got = pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr;
    if (pipe != nullptr) pclose(pipe);
    if (!got) {
      error_ = "no PostgreSQL server (postgresql-15) for the sync benchmarks";
      return;
    }
    // atoi gives 0 for a line that is not a number.
    port_ = std::atoi(line);
    // If initialising the server fails, its message is left in error_, and that makes every sync
    // benchmark skip.
    auto created = InitServer(Conninfo());
    if (!created) error_ = created.status().message();
  }
  std::string dir_;
  std::string error_;
  int port_ = 0;
};

MeasurementStore FullStore() {
  const auto memory = sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 11);
  return sim::StoreOfMemory(memory);
}

// SQLite can leave -wal and -shm files beside the archive; each of the three is removed with an
// error code, so a missing file does not throw.
void RemoveArchive(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    fs::remove(path.string() + suffix, error);
  }
}

// Returns false if the connection cannot open or the statement fails; the callers ignore the
// result.
bool Admin(const std::string& conninfo, const char* sql) {
  pg::Connection connection;
  return connection.Open(conninfo) && connection.Exec(sql).Ok();
}

// Every read of the archive waits for upload again.
void RefillOutbox(const fs::path& path) {
  // sqlite3_close is called even when opening failed, because the handle must be released then
  // too, and closing a null handle does nothing.
  sqlite3* db = nullptr;
  if (sqlite3_open(path.string().c_str(), &db) == SQLITE_OK)
    sqlite3_exec(db, "UPDATE reads SET uploaded = 0", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A laptop's archive of n full reads, none of them uploaded yet.
fs::path Laptop(int reads) {
  const fs::path path =
      fs::temp_directory_path() / ("vandrel-bench-sync-" + std::to_string(reads) + ".sqlite");
  auto archive = OpenArchive(path);
  // An archive that already holds exactly reads reads is reused, so the costly build runs only
  // once per size.
  if (archive && (*archive)->List({}).ok() &&
      (*archive)->List({})->size() == static_cast<size_t>(reads))
    return path;
  // Replacing the held archive with a bare status releases it before its files are removed.
  archive = {Status::Ok()};
  RemoveArchive(path);
  archive = OpenArchive(path);
  const MeasurementStore store = FullStore();
  for (int i = 0; i < reads; ++i) {
    ReadInfo info;
    // Each read gets its own timestamp, one second after the one before.
    info.TakenAt = 1700000000 + i;
    info.Identity = {"MX-41", "0007", "0193"};
    (void)(*archive)->Add(info, store);
  }
  return path;
}

void BM_SyncUpload(benchmark::State& state) {
  BenchServer& server = BenchServer::Get();
  if (!server.Error().empty()) return state.SkipWithError(server.Error().c_str());
  const int reads = static_cast<int>(state.range(0));
  const fs::path laptop = Laptop(reads);
  for (auto _ : state) {
    // Emptying the server tables and marking every read as not uploaded are paused out of the
    // timing, so only SyncArchive is measured.
    state.PauseTiming();
    Admin(server.Conninfo(),
          "TRUNCATE vandrel.reads, vandrel.objects, vandrel.cells, "
          "vandrel.tombstones");
    RefillOutbox(laptop);
    state.ResumeTiming();
    auto counts = SyncArchive(laptop, server.Conninfo());
    if (!counts || counts->Uploaded != reads)
      return state.SkipWithError(counts ? "not every read was uploaded"
                                        : counts.status().message().c_str());
  }
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsIterationInvariantRate);
  // Each full read holds 100 x 100 cells, which gives 10,000 cells per read.
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(reads) * 10000.0,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SyncDownload(benchmark::State& state) {
  BenchServer& server = BenchServer::Get();
  if (!server.Error().empty()) return state.SkipWithError(server.Error().c_str());
  const int reads = static_cast<int>(state.range(0));
  const fs::path laptop = Laptop(reads);
  // The server is emptied and then filled from the laptop once, before timing, so it holds exactly
  // reads reads to download.
  Admin(server.Conninfo(),
        "TRUNCATE vandrel.reads, vandrel.objects, vandrel.cells, vandrel.tombstones");
  RefillOutbox(laptop);
  if (auto up = SyncArchive(laptop, server.Conninfo()); !up)
    return state.SkipWithError(up.status().message().c_str());
  const fs::path fresh = fs::temp_directory_path() / "vandrel-bench-sync-fresh.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    // Deleting the fresh archive before each sync makes that sync download every read into an
    // empty archive.
    RemoveArchive(fresh);
    state.ResumeTiming();
    auto counts = SyncArchive(fresh, server.Conninfo());
    if (!counts || counts->Downloaded != reads)
      return state.SkipWithError(counts ? "not every read was downloaded"
                                        : counts.status().message().c_str());
  }
  RemoveArchive(fresh);
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(reads) * 10000.0,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Each size runs a single iteration measured in wall-clock time, because part of the time is spent
// in the server process and not in this process's CPU time.
BENCHMARK(BM_SyncUpload)
    ->Arg(50)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_SyncDownload)
    ->Arg(50)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace vandrel
