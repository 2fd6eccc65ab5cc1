/*
 * Adapts a BluetoothPlatform to the Link interface: the platform's dataReceived and disconnected
 * signals become ReportBytes and ReportClosed, and a nonzero result code from a write becomes a
 * reported failure carrying the platform's text for that code.
 */
#include "link/PlatformTransport.h"

namespace vandrel {

PlatformTransport::PlatformTransport(BluetoothPlatform& platform, QObject* parent)
    : QObject(parent), platform_(platform) {
  connect(&platform_, &BluetoothPlatform::dataReceived, this, &PlatformTransport::OnData);
  connect(&platform_, &BluetoothPlatform::disconnected, this, [this] { ReportClosed(); });
}

bool PlatformTransport::WriteData(std::span<const uint8_t> bytes) {
  const int code = platform_.Write(bytes);
  if (code == 0) return true;
  ReportFailure(platform_.ErrorText(code).toStdString());
  return false;
}

void PlatformTransport::OnData(const QByteArray& chunk) {
  ReportBytes(
      {reinterpret_cast<const uint8_t*>(chunk.constData()), static_cast<size_t>(chunk.size())});
}

}  // namespace vandrel
