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

void WindowRead(benchmark::State& bench, const char* address) {
  OffscreenApp app;
  SimulatedOptions options;
  options.connectDelayMs = 0;
  options.replyLatencyMs = 0;
  SimulatedPlatform platform(options);
  platform.AddDemoDevices();
  SimulatedDevice* device = platform.FindDevice(address);
  State state;
  TimedDialogs dialogs;
  MainWindow window(state, dialogs, {});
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

}  // namespace
