#include "link/TcpLink.h"

#include <QByteArray>
#include <QUrl>

#include "link/LinkErrors.h"

namespace vandrel {

TcpLink::TcpLink(QObject* parent) : QObject(parent) {
  connect(&socket_, &QTcpSocket::readyRead, this, &TcpLink::OnReadyRead);
  // The other side closed or the network dropped the stream.
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    // CloseAndReport clears up_ before it aborts the socket, so a disconnected signal raised while
    // closing finds up_ false and reports nothing more.
    if (up_) CloseAndReport();
  });
}

TcpLink::~TcpLink() { socket_.abort(); }

bool TcpLink::IsTcpPort(const QString& portName) {
  return portName.startsWith(QStringLiteral("tcp://"), Qt::CaseInsensitive);
}

bool TcpLink::Open(const QString& portName, QString& error, int timeoutMs) {
  const QUrl url(portName, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 ||
      !(url.path().isEmpty() || url.path() == QStringLiteral("/"))) {
    error = QStringLiteral("ожидается tcp://АДРЕС:ПОРТ");
    return false;
  }
  socket_.connectToHost(url.host(), static_cast<quint16>(url.port()));
  if (!socket_.waitForConnected(timeoutMs)) {
    error = socket_.error() == QAbstractSocket::SocketTimeoutError ? QStringLiteral("нет ответа")
                                                                   : SocketErrorText(socket_);
    socket_.abort();
    return false;
  }
  // Replies are small and answer one command each: no waiting to fill a segment.
  socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  up_ = true;
  return true;
}

bool TcpLink::LinkConnected() const { return up_; }

bool TcpLink::WriteData(std::span<const uint8_t> bytes) {
  if (!up_) return false;
  const auto size = static_cast<qint64>(bytes.size());
  if (socket_.write(reinterpret_cast<const char*>(bytes.data()), size) == size) return true;
  ReportFailure(SocketErrorText(socket_).toStdString());
  return false;
}

void TcpLink::Disconnect() {
  if (up_) CloseAndReport();
}

void TcpLink::CloseAndReport() {
  up_ = false;
  socket_.abort();
  // The report is queued to the event loop, so a receiver that reacts to the close never runs
  // inside Disconnect or inside the signal handler that called this.
  QMetaObject::invokeMethod(
      this, [this] { ReportClosed(); }, Qt::QueuedConnection);
}

void TcpLink::OnReadyRead() {
  const QByteArray chunk = socket_.readAll();
  // Bytes that arrive after a close are still read off the socket, but they are dropped.
  if (chunk.isEmpty() || !up_) return;
  ReportBytes(
      {reinterpret_cast<const uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size())});
}

}  // namespace vandrel
