// read, write-names and erase over a serial port bound to the instrument (or over Bluetooth, in
// BluetoothCommands.cpp).
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/PortCommands.h"
#include "cli/StopSignals.h"
#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "link/ChunkTrace.h"
#include "link/CommTimerQt.h"
#include "link/SerialLink.h"
#include "link/TcpLink.h"
#include "link/TracingLink.h"
#include "protocol/Exchange.h"

namespace vandrel::cli {
namespace {

void PrintError(const std::string& text) { PrintErr("%s\n", text.c_str()); }

}  // namespace

bool IdentityFromName(const std::string& deviceName, State& state) {
  const std::u16string name = Utf8ToUtf16(deviceName);
  if (!filterNames(name)) {
    PrintError("«" + deviceName +
               "» не является именем прибора (ожидается, например, MX-41 0007-0193)");
    return false;
  }
  state.Identity = DeviceDecrypt(name).Identity;
  return true;
}

bool OpenTrace(const PortOptions& options, std::unique_ptr<ChunkTrace>& trace) {
  if (options.tracePath.empty()) return true;
  trace = std::make_unique<ChunkTrace>(options.tracePath);
  if (trace->Ok()) return true;
  PrintError("Не удалось открыть файл трассировки " + options.tracePath);
  return false;
}

namespace {

// Hands what the traced transport reports to the exchange and ends the loop at the close.
class PortSession : public LinkReceiver {
 public:
  PortSession(Exchange& exchange, QEventLoop& loop) : exchange_(exchange), loop_(loop) {}
  std::string failure;

 private:
  void LinkBytes(std::span<const uint8_t> bytes) override { exchange_.OnData(bytes); }
  void LinkClosed() override { loop_.quit(); }
  void LinkFailed(std::string_view reason) override {
    failure = "Ошибка записи в порт: " + std::string(reason);
  }

  Exchange& exchange_;
  QEventLoop& loop_;
};

// Runs the operation set in state.Op over the port until it completes, fails or is stopped by a
// signal. Returns the exit code; on success the completion message is in view.
int RunOverPort(const PortOptions& options, State& state, CliView& view, StopSignals& stop) {
  if (stop.Stopped()) return kExitStopped;
  std::unique_ptr<ChunkTrace> trace;
  if (!OpenTrace(options, trace)) return kExitIoError;
  // A serial port, or a raw TCP stream given as tcp://HOST:PORT.
  const QString portName = QString::fromStdString(options.port);
  SerialLink serial;
  TcpLink tcp;
  const bool overTcp = TcpLink::IsTcpPort(portName);
  Link& port = overTcp ? static_cast<Link&>(tcp) : serial;
  TracingLink link(port);
  link.SetTrace(trace.get());
  QtCommTimer timer;
  Exchange exchange(state, link, view, timer);
  QString error;
  if (!(overTcp ? tcp.Open(portName, error) : serial.Open(portName, error))) {
    PrintError("Не удалось открыть порт " + options.port + ": " + error.toStdString());
    return kExitIoError;
  }
  link.Note("open " + options.port);

  bool stopped = false;
  QEventLoop loop;
  PortSession session(exchange, loop);
  link.SetReceiver(&session);
  // Closing the port ends the exchange: no further command can be sent, and the loop ends with
  // the disconnection.
  stop.OnStop([&] {
    stopped = true;
    timer.Stop();
    link.Disconnect();
  });
  QObject::connect(&timer, &QtCommTimer::expired, [&] {
    link.Note("no reply: communication timer expired");
    session.failure = "Связь прервана.";
    link.Disconnect();
  });
  QTimer::singleShot(0, [&] {
    if (stop.Stopped()) {
      stopped = true;
      link.Disconnect();
      return;
    }
    exchange.ConnectionUp();
  });
  loop.exec();
  timer.Stop();
  stop.OnStop(nullptr);

  if (exchange.OperationCompleted()) return kExitOk;
  view.ToolsStateSet(true);
  if (stopped) {
    PrintError("Операция остановлена по сигналу.");
    return kExitStopped;
  }
  PrintError(session.failure.empty() ? "Прибор разорвал соединение." : session.failure);
  return kExitExchangeFailed;
}

// The serial port, or Bluetooth when an address was given (the identity is then set there, and
// deviceName, when given, receives the name it came from).
int RunOnInstrument(const PortOptions& options, State& state, CliView& view, StopSignals& stop,
                    std::string* deviceName = nullptr) {
  if (!options.bluetooth.empty()) {
    std::string used;
    const int code = RunOverBluetooth(options, state, view, stop, used);
    if (deviceName != nullptr) *deviceName = used;
    return code;
  }
  if (deviceName != nullptr) *deviceName = options.deviceName;
  return RunOverPort(options, state, view, stop);
}

// With --keep-partial, a read that ended early or was stopped still writes what it read, unless
// it read nothing: an empty data set never replaces a file.
void KeepPartialRead(const State& state, const std::string& outputPath) {
  if (state.Store == MeasurementStore{}) {
    PrintError("Из прибора ничего не считано; файл «" + outputPath + "» не изменён.");
    return;
  }
  const Status saved = SaveDataFileAtomically(filecalls::PathFromText(outputPath),
                                              DataFileText(state.Store, state.Identity));
  if (!saved) {
    PrintError(saved.message());
    return;
  }
  PrintError("Считанные данные записаны в файл «" + outputPath + "».");
}

// The encoding a names file was evidently written in when it is not cp1251, else empty: a
// UTF-16 byte-order mark, or valid UTF-8 that uses bytes above 127 (Russian cp1251 text is
// practically never valid UTF-8).
std::string_view ForeignEncoding(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return "UTF-16";
  bool nonAscii = false;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    nonAscii = true;
    size_t extra = 0;
    char32_t code = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, code = b & 0x07u;
    } else {
      return {};
    }
    if (i + extra >= text.size()) return {};
    for (size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0u) != 0x80u) return {};
      code = (code << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return {};
    i += extra + 1;
  }
  return nonAscii ? "UTF-8" : std::string_view{};
}

// What the window's name editor allows, applied to one name from a file: control characters
// become blanks and the name is cut to the 20 characters an instrument keeps (cp1251 has one
// byte per character). Returns the reasons for a change, empty when the name stays.
std::string FitName(std::string& name) {
  std::string reasons;
  bool replaced = false;
  for (char& c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      c = ' ';
      replaced = true;
    }
  }
  if (replaced) reasons = "управляющие символы заменены пробелами";
  if (name.size() > kNameMaxLength) {
    name.resize(kNameMaxLength);
    if (!reasons.empty()) reasons += ", ";
    reasons += "обрезано до 20 символов";
  }
  return reasons;
}

// Fits every name of the store for the instrument; one line per changed name.
std::vector<std::string> FitNamesForInstrument(MeasurementStore& store) {
  std::vector<std::string> changes;
  auto fit = [&changes](std::string name, const std::string& where) {
    const std::string reasons = FitName(name);
    if (!reasons.empty())
      changes.push_back(where + ": имя изменено: «" + Cp1251ToUtf8(name) + "» (" + reasons + ")");
    return name;
  };
  for (int object = 1; object <= kObjectCount; ++object) {
    const std::string where = "объект " + std::to_string(object);
    store.SetObjectName(object, fit(store.ObjectName(object), where));
    for (int cell = 1; cell <= kCellCount; ++cell)
      store.SetCellName(
          object, cell,
          fit(store.CellName(object, cell), where + ", ячейка " + std::to_string(cell)));
  }
  return changes;
}

}  // namespace

int RunRead(const PortOptions& options, const std::string& outputPath, bool keepPartial,
            const ArchiveChoice& archive) {
  State state;
  if (options.bluetooth.empty() && !IdentityFromName(options.deviceName, state))
    return kExitIoError;
  state.Op.Kind = OperationKind::Read;
  // A target that can never be written is refused before the instrument is read.
  if (const Status target = CheckOutputTarget(filecalls::PathFromText(outputPath)); !target) {
    PrintError(target.message());
    return kExitIoError;
  }
  CliView view;
  StopSignals stop;
  std::string deviceName;
  if (const int code = RunOnInstrument(options, state, view, stop, &deviceName); code != kExitOk) {
    if (keepPartial && (code == kExitExchangeFailed || code == kExitStopped))
      KeepPartialRead(state, outputPath);
    if (code == kExitExchangeFailed || code == kExitStopped)
      ArchiveRead(archive, state, false, deviceName, options.bluetooth);
    return code;
  }
  // Before the data file: a file that cannot be written loses nothing.
  ArchiveRead(archive, state, true, deviceName, options.bluetooth);
  const Status saved = SaveDataFileAtomically(filecalls::PathFromText(outputPath),
                                              DataFileText(state.Store, state.Identity));
  if (!saved) {
    PrintError(saved.message());
    return kExitIoError;
  }
  PrintOut("%s\n", view.FinishMessage().c_str());
  // A stop that came after the exchange had ended: the read is kept whole, and the exit code
  // still says that the program was stopped.
  return stop.Stopped() ? kExitStopped : kExitOk;
}

int RunWriteNames(const PortOptions& options, const std::string& namesPath, bool eraseResults) {
  State state;
  std::string error;
  const auto text = ReadWholeFile(filecalls::PathFromText(namesPath), error);
  if (!text) {
    PrintError(error);
    return kExitIoError;
  }
  if (const std::string_view encoding = ForeignEncoding(*text); !encoding.empty()) {
    PrintError("Файл «" + namesPath + "» записан в кодировке " + std::string(encoding) +
               ", а не cp1251: имена не отправлены в прибор.");
    return kExitIoError;
  }
  ApplyDataFile(*text, state.Store, state.Identity);
  if (options.bluetooth.empty() && !IdentityFromName(options.deviceName, state))
    return kExitIoError;
  for (const std::string& change : FitNamesForInstrument(state.Store)) PrintError(change);
  state.Op.Kind = OperationKind::WriteNames;
  state.Op.EraseResults = eraseResults;
  CliView view;
  StopSignals stop;
  const int code = RunOnInstrument(options, state, view, stop);
  if (code == kExitOk) PrintOut("%s\n", view.FinishMessage().c_str());
  return code == kExitOk && stop.Stopped() ? kExitStopped : code;
}

int RunErase(const PortOptions& options) {
  State state;
  if (options.bluetooth.empty() && !IdentityFromName(options.deviceName, state))
    return kExitIoError;
  state.Op.Kind = OperationKind::Erase;
  CliView view;
  StopSignals stop;
  const int code = RunOnInstrument(options, state, view, stop);
  if (code == kExitOk) PrintOut("%s\n", view.FinishMessage().c_str());
  return code == kExitOk && stop.Stopped() ? kExitStopped : code;
}

}  // namespace vandrel::cli
