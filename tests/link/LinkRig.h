// A program around the link for tests: scripted message boxes, a recording window, a selection
// dialog that picks a given device, and the simulated radio with the demonstration devices.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/DeviceIdentity.h"
#include "data/Dialogs.h"
#include "data/State.h"
#include "link/BluetoothLink.h"
#include "link/SimulatedPlatform.h"
#include "protocol/ExchangeView.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel::test {

inline const QString kMx41 = QStringLiteral("00:11:22:33:44:01");
inline const QString kTg50_1 = QStringLiteral("00:11:22:33:44:02");
inline const QString kTg50 = QStringLiteral("00:11:22:33:44:03");
inline const QString kHeadset = QStringLiteral("00:11:22:33:44:04");

// Runs the event loop until done() holds or the time is up; true when it holds. (QTest's waits
// sleep between passes of the loop, which would make every exchange take 10 ms.)
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  loop.exec();
  return done();
}

// Runs the event loop for this long, as an open modal message box does.
inline void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

class RecordingView : public ExchangeView {
 public:
  void ToolsStateSet(bool nowIdle) override {
    idle = nowIdle;
    if (!nowIdle) wasBusy = true;
  }
  void PbSetPosition(int, int) override {}
  void ObjectNameShow(int object) override {
    if (onObjectName) onObjectName(object);
  }
  void CellNameShow(int, int) override {}
  void CellResultShow(int, int) override {}
  void StoreCleared() override {}
  void StatusText(int panel, std::string_view text) override {
    if (panel == 1) status = text;
  }
  void OperationFinished(std::string_view message) override {
    finished.emplace_back(message);
    // A real message box keeps events flowing while it is open.
    Pump(20);
  }

  bool idle = true;
  bool wasBusy = false;
  std::string status;
  std::vector<std::string> finished;
  std::function<void(int)> onObjectName;
};

// The selection dialog's side: it picks the device set here and recognises it by name.
class FakeHost : public LinkHost {
 public:
  explicit FakeHost(State& state) : state_(state) {}

  void ClearDeviceList() override { ++cleared; }
  void FindComplete(bool list, const QList<FoundDevice>& found) override {
    ++completions;
    hasList = list;
    devices = found;
  }
  std::optional<ChosenDevice> GetSelectedDevice() override {
    ++selections;
    if (!selectedAddress) return std::nullopt;
    const QString& name = selectedName;
    state_.Identity = DeviceDecrypt({reinterpret_cast<const char16_t*>(name.utf16()),
                                     static_cast<size_t>(name.size())})
                          .Identity;
    return ChosenDevice{*selectedAddress, selectedName};
  }
  void CloseSelectionDialog() override { ++closed; }
  void ConnectionUpShow() override { ++upShown; }

  void Select(const QString& address, const QString& name) {
    selectedAddress = address;
    selectedName = name;
  }

  std::optional<QString> selectedAddress;
  QString selectedName;
  int cleared = 0;
  int completions = 0;
  bool hasList = false;
  QList<FoundDevice> devices;
  int selections = 0;
  int closed = 0;
  int upShown = 0;

 private:
  State& state_;
};

// Short delays everywhere, so a test waits milliseconds where the program waits seconds.
inline SimulatedOptions QuickRadio() {
  SimulatedOptions options;
  options.startupInquiryMs = 10;
  options.searchInquiryMs = 10;
  options.connectDelayMs = 10;
  options.connectTimeoutMs = 150;
  return options;
}

struct Rig {
  explicit Rig(SimulatedOptions options = QuickRadio(), int commTimeoutMs = 2000)
      : platform(options), link(state, platform, dialogs, view, host, commTimeoutMs) {
    platform.AddDemoDevices();
    link.SetConnectGuardMs(options.connectTimeoutMs + 300);
  }

  // The selection dialog's connect button: pick the device, close what was open, connect.
  bool Connect(const QString& address, OperationKind kind) {
    state.Op.Kind = kind;
    const SimulatedDevice* device = platform.FindDevice(address);
    host.Select(address, device ? device->name : QString());
    link.DisconnectClient();
    return link.ConnectDevice();
  }

  // Waits until the attempt or the operation is over and the window is idle again.
  bool WaitForEnd(int timeoutMs = 60000) {
    const bool ended = WaitUntil(
        [this] { return !link.Connecting() && !platform.IsConnected() && view.idle; }, timeoutMs);
    Pump(10);  // the disconnection event, when one is on its way
    return ended;
  }

  State state;
  ScriptedDialogs dialogs;
  RecordingView view;
  FakeHost host{state};
  SimulatedPlatform platform;
  BluetoothLink link;
};

}  // namespace vandrel::test
