// A link over a serial port that the user has already bound to the instrument (/dev/rfcomm0,
// a pseudo-terminal, COM5). The communication timer gives the instrument 6000 ms after every
// frame sent; its expiry is reported once, as commTimeout().
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include "link/ChunkTrace.h"
#include "protocol/Link.h"

namespace vandrel {

inline constexpr int kCommunicationTimeoutMs = 6000;

class SerialLink : public QObject, public Link {
  Q_OBJECT

 public:
  explicit SerialLink(QObject* parent = nullptr);
  ~SerialLink() override;

  // Opens the port in raw 8N1 mode. On failure returns false with a readable reason.
  bool Open(const QString& portName, QString& error);
  // Every chunk in both directions goes to this trace while it is set (not owned).
  void SetTrace(ChunkTrace* trace) { trace_ = trace; }

  bool LinkConnected() const override;
  bool WriteData(std::span<const uint8_t> bytes) override;
  void CommTimerRestart() override;
  void CommTimerStop() override;
  void Disconnect() override;
  void TerminateInquiry() override {}

 signals:
  void dataReceived(const QByteArray& chunk);
  // The connection is closed, by either side; emitted once per open connection.
  void disconnected();
  void commTimeout();
  // A write failed; the text says why.
  void writeFailed(const QString& reason);

 private:
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void CloseAndReport();

  QSerialPort port_;
  QTimer commTimer_;
  ChunkTrace* trace_ = nullptr;
  bool up_ = false;
};

}  // namespace vandrel
