// A byte transport over a raw TCP stream, as serial device servers offer one (a serial line or
// a paired instrument exposed on the network): `tcp://HOST:PORT` wherever a port is taken.
#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include "protocol/Link.h"

namespace vandrel {

class TcpLink : public QObject, public Link {
  Q_OBJECT

 public:
  explicit TcpLink(QObject* parent = nullptr);
  ~TcpLink() override;

  // True for a port name of the form tcp://HOST:PORT.
  static bool IsTcpPort(const QString& portName);
  // Connects to tcp://HOST:PORT, waiting at most timeoutMs. On failure (a malformed name, a host
  // that refuses or does not answer) returns false with a readable reason.
  bool Open(const QString& portName, QString& error, int timeoutMs = kCommunicationTimeoutMs);

  bool LinkConnected() const override;
  bool WriteData(std::span<const uint8_t> bytes) override;
  // Closes the connection; the close is reported as an event of its own.
  void Disconnect() override;

 private:
  void OnReadyRead();
  void CloseAndReport();

  QTcpSocket socket_;
  bool up_ = false;
};

}  // namespace vandrel
