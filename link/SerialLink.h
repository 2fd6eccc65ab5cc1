// A byte transport over a serial port that the user has already bound to the instrument
// (/dev/rfcomm0, a pseudo-terminal, COM5).
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

#include "protocol/Link.h"

namespace vandrel {

class SerialLink : public QObject, public Link {
  Q_OBJECT

 public:
  explicit SerialLink(QObject* parent = nullptr);
  ~SerialLink() override;

  // Opens the port in raw 8N1 mode. On failure returns false with a readable reason.
  bool Open(const QString& portName, QString& error);

  bool LinkConnected() const override;
  bool WriteData(std::span<const uint8_t> bytes) override;
  // Closes the port; the close is reported as an event of its own, after the caller has
  // finished.
  void Disconnect() override;

 private:
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void CloseAndReport();

  QSerialPort port_;
  bool up_ = false;
};

}  // namespace vandrel
