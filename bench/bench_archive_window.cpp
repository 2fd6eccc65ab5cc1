// The archive window over 10,000 reads, offscreen: from the button to the list on screen (the
// archive listed, the instrument filter filled, the table model reset and painted once).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/ArchiveWindow.h"
#include "archive/Archive.h"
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

}  // namespace
