// read, write-names and erase over a serial port bound to the instrument.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "link/ChunkTrace.h"
#include "link/SerialLink.h"
#include "protocol/Exchange.h"

namespace vandrel::cli {
namespace {

void PrintError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Sets the identity from the instrument's Bluetooth name; false (with a message) when the name
// is not one of the product line's.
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

// Runs the operation set in state.Op over the port until it completes or fails. Returns the exit
// code; on success the completion message is in view.
int RunOverPort(const PortOptions& options, State& state, CliView& view) {
  std::unique_ptr<ChunkTrace> trace;
  if (!options.tracePath.empty()) {
    trace = std::make_unique<ChunkTrace>(options.tracePath);
    if (!trace->Ok()) {
      PrintError("Не удалось открыть файл трассировки " + options.tracePath);
      return kExitIoError;
    }
  }
  SerialLink link;
  link.SetTrace(trace.get());
  Exchange exchange(state, link, view);
  QString error;
  if (!link.Open(QString::fromStdString(options.port), error)) {
    PrintError("Не удалось открыть порт " + options.port + ": " + error.toStdString());
    return kExitIoError;
  }

  std::string failure;
  QEventLoop loop;
  QObject::connect(&link, &SerialLink::dataReceived, [&](const QByteArray& chunk) {
    exchange.OnData(
        {reinterpret_cast<const uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size())});
  });
  QObject::connect(&link, &SerialLink::commTimeout, [&] {
    failure = "Связь прервана.";
    link.Disconnect();
  });
  QObject::connect(&link, &SerialLink::writeFailed, [&](const QString& reason) {
    failure = "Ошибка записи в порт: " + reason.toStdString();
  });
  QObject::connect(&link, &SerialLink::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(0, [&] { exchange.ConnectionUp(); });
  loop.exec();

  if (exchange.OperationCompleted()) return kExitOk;
  view.ToolsStateSet(true);
  PrintError(failure.empty() ? "Прибор разорвал соединение." : failure);
  return kExitExchangeFailed;
}

}  // namespace

int RunRead(const PortOptions& options, const std::string& outputPath) {
  State state;
  if (!IdentityFromName(options.deviceName, state)) return kExitIoError;
  state.Op.Kind = OperationKind::Read;
  CliView view;
  if (const int code = RunOverPort(options, state, view); code != kExitOk) return code;
  std::string error;
  if (!SaveDataFileAtomically(outputPath, DataFileText(state.Store, state.Identity), error)) {
    PrintError(error);
    return kExitIoError;
  }
  std::printf("%s\n", view.FinishMessage().c_str());
  return kExitOk;
}

int RunWriteNames(const PortOptions& options, const std::string& namesPath, bool eraseResults) {
  State state;
  std::string error;
  const auto text = ReadWholeFile(namesPath, error);
  if (!text) {
    PrintError(error);
    return kExitIoError;
  }
  ApplyDataFile(*text, state.Store, state.Identity);
  if (!IdentityFromName(options.deviceName, state)) return kExitIoError;
  state.Op.Kind = OperationKind::WriteNames;
  state.Op.EraseResults = eraseResults;
  CliView view;
  const int code = RunOverPort(options, state, view);
  if (code == kExitOk) std::printf("%s\n", view.FinishMessage().c_str());
  return code;
}

int RunErase(const PortOptions& options) {
  State state;
  if (!IdentityFromName(options.deviceName, state)) return kExitIoError;
  state.Op.Kind = OperationKind::Erase;
  CliView view;
  const int code = RunOverPort(options, state, view);
  if (code == kExitOk) std::printf("%s\n", view.FinishMessage().c_str());
  return code;
}

}  // namespace vandrel::cli
