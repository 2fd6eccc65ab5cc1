#include "link/SerialLink.h"

#include <QByteArray>

#include "link/LinkErrors.h"

namespace vandrel {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {
  connect(&port_, &QSerialPort::readyRead, this, &SerialLink::OnReadyRead);
  connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::OnError);
}

SerialLink::~SerialLink() { port_.close(); }

bool SerialLink::Open(const QString& portName, QString& error) {
  port_.setPortName(portName);
  if (!port_.open(QIODevice::ReadWrite)) {
    error = PortErrorText(port_);
    return false;
  }
  // RFCOMM ports ignore line settings; real serial adapters need them raw.
  port_.setBaudRate(QSerialPort::Baud115200);
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  // Bytes waiting on the port belong to no command of ours (the rest of a reply to an earlier,
  // interrupted run): the first reply read must answer the first command sent.
  port_.clear(QSerialPort::Input);
  up_ = true;
  return true;
}

bool SerialLink::LinkConnected() const { return up_; }

bool SerialLink::WriteData(std::span<const uint8_t> bytes) {
  if (!up_) return false;
  const auto size = static_cast<qint64>(bytes.size());
  const qint64 written = port_.write(reinterpret_cast<const char*>(bytes.data()), size);
  if (written == size) return true;
  ReportFailure(PortErrorText(port_).toStdString());
  return false;
}

void SerialLink::Disconnect() {
  if (!up_) return;
  CloseAndReport();
}

void SerialLink::CloseAndReport() {
  up_ = false;
  port_.close();
  QMetaObject::invokeMethod(
      this, [this] { ReportClosed(); }, Qt::QueuedConnection);
}

void SerialLink::OnReadyRead() {
  const QByteArray chunk = port_.readAll();
  if (chunk.isEmpty() || !up_) return;
  ReportBytes(
      {reinterpret_cast<const uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size())});
}

void SerialLink::OnError(QSerialPort::SerialPortError error) {
  // A vanished device (the far end of a pseudo-terminal closed, an RFCOMM link dropped) is a
  // disconnection by the other side.
  if (error == QSerialPort::ResourceError && up_) CloseAndReport();
}

}  // namespace vandrel
