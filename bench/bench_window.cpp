// A whole read in the main window, offscreen, over the simulated radio at zero latency: from the
// connection coming up to the completion message, with every bar, status text and grid update
// the window makes on the way.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <optional>

#include "app/MainWindow.h"
#include "bench/OffscreenApp.h"
#include "data/DeviceIdentity.h"
#include "link/BluetoothLink.h"
#include "link/SimulatedPlatform.h"
#include "protocol/Exchange.h"
#include "sim/InstrumentEmulator.h"

namespace {

using namespace vandrel;

using bench::OffscreenApp;

// Times the span from the connection coming up to the completion message.
class TimedDialogs : public MessageOnlyDialogs {
 public:
  QElapsedTimer clock;
  std::optional<double> seconds;
  Answer Message(std::string_view, std::string_view text, MessageIcon, MessageButtons) override {
    if (text == kReadFinished && clock.isValid())
      seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return Answer::Ok;
  }
};

// Stands in for the selection dialog: always the one instrument; passes the rest to the window.
class OneDeviceHost : public LinkHost {
 public:
  OneDeviceHost(State& state, MainWindow& window, TimedDialogs& dialogs, QString address,
                const QString& name)
      : state_(state),
        window_(window),
        dialogs_(dialogs),
        address_(std::move(address)),
        name_(name) {
    const auto utf16 = name.toStdU16String();
    identity_ = DeviceDecrypt(utf16).Identity;
  }
  void ClearDeviceList() override {}
  void FindComplete(bool, const QList<FoundDevice>&) override {}
  std::optional<ChosenDevice> GetSelectedDevice() override {
    state_.Identity = identity_;
    return ChosenDevice{address_, name_};
  }
  void CloseSelectionDialog() override {}
  void ConnectionUpShow() override {
    dialogs_.clock.start();
    window_.ConnectionUpShow();
  }

 private:
  State& state_;
  MainWindow& window_;
  TimedDialogs& dialogs_;
  QString address_;
  QString name_;
  DeviceIdentity identity_;
};

void WindowRead(benchmark::State& bench, const char* address, bool judging = true) {
  OffscreenApp app;
  SimulatedOptions options;
  options.connectDelayMs = 0;
  options.replyLatencyMs = 0;
  SimulatedPlatform platform(options);
  platform.AddDemoDevices();
  // Two more instruments whose memory is full: every object and cell named, every cell a record.
  for (const auto& [fullAddress, model] : {std::pair{"00:11:22:33:44:11", sim::Model::Mx41},
                                           std::pair{"00:11:22:33:44:13", sim::Model::Tg50}}) {
    sim::EmulatorOptions emulated;
    emulated.model = model;
    const std::string_view name = sim::BluetoothName(model);
    platform.AddDevice(QString::fromLatin1(fullAddress),
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                       std::make_unique<sim::InstrumentEmulator>(
                           emulated, sim::MakeMemory(model, sim::Fill::Full, 7)),
                       true);
  }
  SimulatedDevice* device = platform.FindDevice(address);
  State state;
  TimedDialogs dialogs;
  MainWindow window(state, dialogs, {});
  window.SetJudging(judging);
  window.show();
  OneDeviceHost host(state, window, dialogs, address, device->name);
  BluetoothLink link(state, platform, dialogs, window, host);

  for (auto _ : bench) {
    state.Op.Kind = OperationKind::Read;
    dialogs.seconds.reset();
    if (!link.ConnectDevice()) {
      bench.SkipWithError("the connection did not start");
      return;
    }
    QElapsedTimer guard;
    guard.start();
    while (!dialogs.seconds || link.Connecting() || !platform.ConnectedAddress().isEmpty()) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (guard.elapsed() > 120000) {
        bench.SkipWithError("the read did not finish");
        return;
      }
    }
    bench.SetIterationTime(*dialogs.seconds);
  }
  state.Grid.UnsavedChanges = false;
}

void BM_WindowReadLegacyTG50(benchmark::State& bench) { WindowRead(bench, "00:11:22:33:44:03"); }
void BM_WindowReadExtendedMX41(benchmark::State& bench) { WindowRead(bench, "00:11:22:33:44:01"); }
BENCHMARK(BM_WindowReadLegacyTG50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowReadExtendedMX41)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same reads with no verdicts: the difference is what judging and the verdict column cost.
void BM_WindowReadLegacyTG50NoVerdicts(benchmark::State& bench) {
  WindowRead(bench, "00:11:22:33:44:03", false);
}
void BM_WindowReadExtendedMX41NoVerdicts(benchmark::State& bench) {
  WindowRead(bench, "00:11:22:33:44:01", false);
}
BENCHMARK(BM_WindowReadLegacyTG50NoVerdicts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowReadExtendedMX41NoVerdicts)->UseManualTime()->Unit(benchmark::kMillisecond);
// Full memories (10,000 results), with and without verdicts.
void BM_WindowReadFullMX41(benchmark::State& bench) { WindowRead(bench, "00:11:22:33:44:11"); }
void BM_WindowReadFullMX41NoVerdicts(benchmark::State& bench) {
  WindowRead(bench, "00:11:22:33:44:11", false);
}
void BM_WindowReadFullTG50(benchmark::State& bench) { WindowRead(bench, "00:11:22:33:44:13"); }
void BM_WindowReadFullTG50NoVerdicts(benchmark::State& bench) {
  WindowRead(bench, "00:11:22:33:44:13", false);
}
BENCHMARK(BM_WindowReadFullMX41)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowReadFullMX41NoVerdicts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowReadFullTG50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowReadFullTG50NoVerdicts)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
