#include "link/bluez/SppProfile.h"

#include <fcntl.h>
#include <unistd.h>

namespace vandrel::bluez {

void SppProfile::NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd,
                               const QVariantMap&) {
  if (expected_.isEmpty() || device.path() != expected_ || !fd.isValid()) {
    // A connection nobody waits for any more (the attempt was given up): refusing it makes BlueZ
    // close its side.
    sendErrorReply(QStringLiteral("org.bluez.Error.Rejected"),
                   QStringLiteral("No connection is awaited for this device"));
    return;
  }
  const int own = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    sendErrorReply(QStringLiteral("org.bluez.Error.Failed"),
                   QStringLiteral("Cannot take the socket"));
    return;
  }
  expected_.clear();
  emit connected(own);
}

void SppProfile::RequestDisconnection(const QDBusObjectPath& device) {
  Q_UNUSED(device);
  emit disconnectRequested();
}

void SppProfile::Release() {}

}  // namespace vandrel::bluez
