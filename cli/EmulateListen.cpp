// Serves an emulated instrument as a raw TCP byte stream, one connection at a time, on both
// platforms: what a serial device server on the network looks like to the program.
#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/StopSignals.h"
#include "link/LinkErrors.h"

namespace vandrel::cli {
namespace {

// "HOST:PORT", ":PORT" or "PORT"; the host is 127.0.0.1 unless given. False when malformed.
bool ParseListen(const std::string& text, QHostAddress& host, quint16& port) {
  const size_t colon = text.rfind(':');
  const std::string hostText = colon == std::string::npos ? std::string() : text.substr(0, colon);
  const std::string portText = colon == std::string::npos ? text : text.substr(colon + 1);
  if (portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long number = std::stoul(portText);
  if (number > 65535) return false;
  port = static_cast<quint16>(number);
  host = hostText.empty() ? QHostAddress(QHostAddress::LocalHost)
                          : QHostAddress(QString::fromStdString(hostText));
  return !host.isNull();
}

class Listener {
 public:
  Listener(QTcpServer& server, sim::InstrumentEmulator& emulator)
      : server_(server), emulator_(emulator) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { TakeNext(); });
  }

 private:
  // Further clients wait in the queue until the one being served goes away.
  void TakeNext() {
    if (client_ || !server_.hasPendingConnections()) return;
    client_ = server_.nextPendingConnection();
    client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(client_, &QTcpSocket::readyRead, [this] { Answer(); });
    QObject::connect(client_, &QTcpSocket::disconnected, [this] {
      client_->deleteLater();
      client_ = nullptr;
      TakeNext();
    });
  }

  void Answer() {
    if (!client_) return;
    const QByteArray request = client_->readAll();
    auto replies = emulator_.Receive({reinterpret_cast<const uint8_t*>(request.constData()),
                                      static_cast<size_t>(request.size())});
    const int latency = emulator_.Options().faults.latencyMs;
    if (!replies.empty() && latency > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(latency));
    for (const auto& chunk : replies) {
      client_->write(reinterpret_cast<const char*>(chunk.data()),
                     static_cast<qint64>(chunk.size()));
      client_->flush();
    }
  }

  QTcpServer& server_;
  sim::InstrumentEmulator& emulator_;
  QPointer<QTcpSocket> client_;
};

}  // namespace

int RunEmulateListen(const EmulatorCliOptions& options) {
  QHostAddress host;
  quint16 port = 0;
  if (!ParseListen(options.listen, host, port)) {
    PrintErr("Адрес «%s» неверен: ожидается АДРЕС:ПОРТ, например 127.0.0.1:5000\n",
             options.listen.c_str());
    return kExitIoError;
  }
  sim::InstrumentEmulator emulator(
      options.emulator, sim::MakeMemory(options.emulator.model, options.fill, options.memorySeed));
  QTcpServer server;
  if (!server.listen(host, port)) {
    PrintErr("Не удалось принимать соединения на %s: %s\n", options.listen.c_str(),
             errors::NetErrorText(NetErrorOf(server.serverError())).c_str());
    return kExitIoError;
  }
  Listener listener(server, emulator);
  // Served until stopped: SIGINT or SIGTERM end the loop, and the program, with exit code 130.
  StopSignals stop;
  stop.OnStop([] { QCoreApplication::exit(kExitStopped); });
  // The address actually served (a port of 0 picks a free one), for the client to connect to.
  PrintOut("%s:%u\n", server.serverAddress().toString().toStdString().c_str(),
           static_cast<unsigned>(server.serverPort()));
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace vandrel::cli
