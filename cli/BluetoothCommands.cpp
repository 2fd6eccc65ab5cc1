// read, write-names and erase with an instrument reached over Bluetooth (--bluetooth), and the
// instrument search (devices). Both go through the window's own link object, so pairing with the
// PIN, the connection time-outs, the messages and the remembered instruments are the window's.
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/PortCommands.h"
#include "cli/StopSignals.h"
#include "data/DeviceIdentity.h"
#include "data/Dialogs.h"
#include "data/ModelTable.h"
#include "data/State.h"
#include "link/BluetoothLink.h"
#include "link/ChunkTrace.h"
#include "link/SystemPlatform.h"
#include "link/UserSettings.h"

namespace vandrel::cli {
namespace {

void PrintError(std::string_view text) {
  PrintErr("%.*s\n", static_cast<int>(text.size()), text.data());
}

std::u16string_view Utf16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

// What the window shows in message boxes goes to stderr, one line each.
class TerminalDialogs : public MessageOnlyDialogs {
 public:
  Answer Message(std::string_view, std::string_view text, MessageIcon,
                 MessageButtons buttons) override {
    PrintError(text);
    ++shown;
    // Nobody is there to answer a question: the careful answer.
    return buttons == MessageButtons::Ok ? Answer::Ok : Answer::Cancel;
  }

  int shown = 0;
};

// The selection dialog's part, for a command that already knows its instrument.
class ChosenInstrumentHost : public LinkHost {
 public:
  explicit ChosenInstrumentHost(const TerminalDialogs& dialogs) : dialogs_(dialogs) {}
  void ClearDeviceList() override {}
  void FindComplete(bool, const QList<FoundDevice>&) override {}
  std::optional<ChosenDevice> GetSelectedDevice() override { return chosen; }
  void CloseSelectionDialog() override {}
  void ConnectionUpShow() override {
    connected = true;
    shownWhenUp = dialogs_.shown;
  }

  ChosenDevice chosen;
  bool connected = false;
  // Messages shown before the connection came up: an exchange that then ends without one of
  // its own ended silently (the instrument closed the link).
  int shownWhenUp = 0;

 private:
  const TerminalDialogs& dialogs_;
};

// Qt Bluetooth's own diagnostics (an inaccessible management socket on an ordinary account) are
// not for the user of a command whose stderr carries the program's messages.
void QuietQtBluetooth() {
  QLoggingCategory::setFilterRules(QStringLiteral("qt.bluetooth*.warning=false"));
}

// The settings file, with its warning (if any) on stderr; the PIN override when given.
std::unique_ptr<UserSettings> OpenSettings() {
  auto settings = UserSettings::OpenDefault();
  if (!settings->LoadWarning().isEmpty()) PrintError(settings->LoadWarning().toStdString());
  settings->OnSaveFailure([](const QString& warning) { PrintError(warning.toStdString()); });
  return settings;
}

// The instrument's Bluetooth name (UTF-8) when --device-name did not give it: what BlueZ
// reports, else what was remembered at the last connection; empty when neither knows it.
std::string KnownName(BluetoothPlatform& platform, const RadioInfo& radio, const QString& address,
                      const UserSettings& settings) {
  QString name;
  if (platform.GetName(radio, address, name) == 0 && !name.isEmpty()) return name.toStdString();
  for (const RememberedInstrument& instrument : settings.Instruments())
    if (instrument.address == address) return instrument.name.toStdString();
  return {};
}

// Model display name and serial number of an instrument's Bluetooth name; nothing when the name
// is of no known model.
struct InstrumentLine {
  QString address;
  QString name;
  QString model;
  QString serial;
  bool inRange = false;
  bool remembered = false;
};

bool Describe(const QString& name, InstrumentLine& line) {
  const std::u16string_view text = Utf16(name);
  if (!filterNames(text)) return false;
  const DecryptedDevice device = DeviceDecrypt(text);
  if (device.DeviceModel < 0 || static_cast<size_t>(device.DeviceModel) >= kModelTable.size())
    return false;
  const auto& model = kModelTable[static_cast<size_t>(device.DeviceModel)];
  line.name = name;
  line.model =
      QString::fromUtf8(model.DisplayName.data(), static_cast<qsizetype>(model.DisplayName.size()));
  line.serial = QString::fromStdString(device.Identity.Serial1 + "-" + device.Identity.Serial2);
  return true;
}

}  // namespace

int RunOverBluetooth(const PortOptions& options, State& state, CliView& view, StopSignals& stop,
                     std::string& deviceName) {
  if (stop.Stopped()) return kExitStopped;
  QuietQtBluetooth();
  const std::optional<QString> address =
      NormalizeBluetoothAddress(QString::fromStdString(options.bluetooth));
  if (!address) {
    PrintError("«" + options.bluetooth +
               "» не является адресом Bluetooth (ожидается XX:XX:XX:XX:XX:XX)");
    return kExitIoError;
  }
  std::unique_ptr<UserSettings> settings = OpenSettings();
  if (!options.pin.empty() && !settings->OverridePin(QString::fromStdString(options.pin))) {
    PrintError("PIN «" + options.pin + "» неверен: нужны четыре цифры.");
    return kExitIoError;
  }
  std::unique_ptr<ChunkTrace> trace;
  if (!OpenTrace(options, trace)) return kExitIoError;

  // Declared before the link, which refers to all of them and closes what it left open.
  std::unique_ptr<BluetoothPlatform> platform = MakeSystemBluetoothPlatform();
  TerminalDialogs dialogs;
  ChosenInstrumentHost host(dialogs);
  BluetoothLink link(state, *platform, dialogs, view, host);
  link.SetUserSettings(settings.get());
  link.SetTrace(trace.get());

  const std::optional<RadioInfo> radio = link.GetRadio();
  if (!radio) return kExitIoError;
  std::string name = options.deviceName;
  if (name.empty()) name = KnownName(*platform, *radio, *address, *settings);
  if (name.empty()) {
    PrintError("Имя прибора " + address->toStdString() +
               " неизвестно: Bluetooth его не сообщает, и прибор не запомнен. Задайте "
               "--device-name или найдите прибор командой vandrel-cli devices.");
    return kExitIoError;
  }
  if (!IdentityFromName(name, state)) return kExitIoError;
  deviceName = name;
  host.chosen = ChosenDevice{*address, QString::fromStdString(name)};

  bool stopped = false;
  bool ended = false;
  QEventLoop loop;
  auto end = [&] {
    ended = true;
    // Queued: the completion message follows the return to idle.
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
  };
  view.OnIdle(end);
  stop.OnStop([&] {
    stopped = true;
    // An open connection is closed (the window's stop); an attempt still running is withdrawn.
    if (!link.StopOperation()) link.Disconnect();
    end();
  });
  if (!link.ConnectDevice()) {
    view.OnIdle(nullptr);
    stop.OnStop(nullptr);
    return stopped ? kExitStopped : kExitIoError;
  }
  if (!ended) loop.exec();
  view.OnIdle(nullptr);
  stop.OnStop(nullptr);

  if (link.exchange().OperationCompleted()) return kExitOk;
  if (stopped) {
    PrintError("Операция остановлена по сигналу.");
    return kExitStopped;
  }
  // The link has said why the connection did not come up.
  if (!host.connected) return kExitIoError;
  if (dialogs.shown == host.shownWhenUp) PrintError("Прибор разорвал соединение.");
  return kExitExchangeFailed;
}

int RunDevices(int seconds) {
  QuietQtBluetooth();
  std::unique_ptr<UserSettings> settings = OpenSettings();
  std::unique_ptr<BluetoothPlatform> platform = MakeSystemBluetoothPlatform();
  TerminalDialogs dialogs;
  ChosenInstrumentHost host(dialogs);
  State state;
  CliView view;
  BluetoothLink link(state, *platform, dialogs, view, host);
  const std::optional<RadioInfo> radio = link.GetRadio();
  if (!radio) return kExitIoError;

  StopSignals stop;
  bool stopped = false;
  std::optional<bool> hasList;
  QStringList addresses;
  QEventLoop loop;
  QObject::connect(platform.get(), &BluetoothPlatform::discoveryComplete, &loop,
                   [&](BluetoothPlatform::Inquiry which, bool listed, const QStringList& found) {
                     if (which != BluetoothPlatform::Inquiry::Search) return;
                     hasList = listed;
                     addresses = found;
                     loop.quit();
                   });
  stop.OnStop([&] {
    stopped = true;
    platform->Terminate(BluetoothPlatform::Inquiry::Search);
    loop.quit();
  });
  if (const int code = platform->Discovery(*radio, BluetoothPlatform::Inquiry::Search, seconds)) {
    PrintError(platform->ErrorText(code).toStdString());
    return kExitIoError;
  }
  // The backend ends every inquiry on its own; this only keeps a broken one from holding the
  // command for ever.
  QTimer::singleShot((seconds + 30) * 1000, &loop, &QEventLoop::quit);
  if (!stopped && !hasList) loop.exec();
  stop.OnStop(nullptr);
  if (stopped) {
    PrintError("Поиск остановлен по сигналу.");
    return kExitStopped;
  }
  if (!hasList) platform->Terminate(BluetoothPlatform::Inquiry::Search);

  // Remembered instruments first, last used first; then those only found now, by address.
  std::vector<InstrumentLine> lines;
  std::map<QString, size_t> byAddress;
  for (const RememberedInstrument& instrument : settings->Instruments()) {
    InstrumentLine line;
    line.address = instrument.address;
    line.remembered = true;
    if (byAddress.contains(line.address) || !Describe(instrument.name, line)) continue;
    byAddress.emplace(line.address, lines.size());
    lines.push_back(line);
  }
  std::vector<InstrumentLine> foundOnly;
  std::set<QString> foundAddresses;
  for (const QString& found : addresses) {
    const std::optional<QString> address = NormalizeBluetoothAddress(found);
    QString name;
    if (!address || platform->GetName(*radio, found, name) != 0) continue;
    if (const auto it = byAddress.find(*address); it != byAddress.end()) {
      // Listed once; the name BlueZ reports now is the current one.
      InstrumentLine& line = lines[it->second];
      line.inRange = true;
      Describe(name, line);
      continue;
    }
    InstrumentLine line;
    line.address = *address;
    line.inRange = true;
    if (!foundAddresses.insert(line.address).second || !Describe(name, line)) continue;
    foundOnly.push_back(line);
  }
  std::sort(foundOnly.begin(), foundOnly.end(),
            [](const auto& a, const auto& b) { return a.address < b.address; });
  lines.insert(lines.end(), foundOnly.begin(), foundOnly.end());

  for (const InstrumentLine& line : lines) {
    const char* where = line.inRange && line.remembered ? "both"
                        : line.inRange                  ? "in-range"
                                                        : "remembered";
    PrintOut("%s\t%s\t%s\t%s\t%s\n", line.address.toUtf8().constData(),
             line.name.toUtf8().constData(), line.model.toUtf8().constData(),
             line.serial.toUtf8().constData(), where);
  }
  std::fflush(stdout);
  if (!hasList || !*hasList) {
    PrintError("Поиск прерван");
    return kExitIoError;
  }
  if (lines.empty()) PrintError("Приборы не найдены");
  return stop.Stopped() ? kExitStopped : kExitOk;
}

}  // namespace vandrel::cli
