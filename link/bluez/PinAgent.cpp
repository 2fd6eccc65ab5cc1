#include "link/bluez/PinAgent.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <utility>

namespace vandrel::bluez {
namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kAgentManager = QStringLiteral("org.bluez.AgentManager1");
const QString kRejected = QStringLiteral("org.bluez.Error.Rejected");

}  // namespace

PinAgent::PinAgent(QDBusConnection bus, QString objectPath, QString devicePath, QString pin,
                   QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      objectPath_(std::move(objectPath)),
      devicePath_(std::move(devicePath)),
      pin_(std::move(pin)) {}

PinAgent::~PinAgent() {
  if (registered_) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kBluez, QStringLiteral("/org/bluez"), kAgentManager, QStringLiteral("UnregisterAgent"));
    call << QVariant::fromValue(QDBusObjectPath(objectPath_));
    // Nothing waits for the answer: BlueZ also drops the agent when this connection closes.
    bus_.asyncCall(call);
  }
  if (exported_) bus_.unregisterObject(objectPath_);
}

QString PinAgent::Register(int timeoutMs) {
  if (!bus_.registerObject(objectPath_, this, QDBusConnection::ExportAllSlots))
    return QStringLiteral("org.freedesktop.DBus.Error.ObjectPathInUse");
  exported_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(
      kBluez, QStringLiteral("/org/bluez"), kAgentManager, QStringLiteral("RegisterAgent"));
  // KeyboardDisplay lets BlueZ use a PIN (legacy pairing) as well as a passkey or a numeric
  // comparison (secure simple pairing), whichever the instrument does.
  call << QVariant::fromValue(QDBusObjectPath(objectPath_)) << QStringLiteral("KeyboardDisplay");
  const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) return reply.errorName();
  registered_ = true;
  return {};
}

bool PinAgent::ForOurDevice(const QDBusObjectPath& device) {
  if (device.path() == devicePath_) return true;
  sendErrorReply(kRejected, QStringLiteral("This agent answers only for the device it pairs"));
  return false;
}

QString PinAgent::RequestPinCode(const QDBusObjectPath& device) {
  if (!ForOurDevice(device)) return {};
  ++pinRequests_;
  return pin_;
}

uint PinAgent::RequestPasskey(const QDBusObjectPath& device) {
  if (!ForOurDevice(device)) return 0;
  ++pinRequests_;
  return pin_.toUInt();
}

void PinAgent::RequestConfirmation(const QDBusObjectPath& device, uint) {
  // Returning without an error accepts the pairing (numeric comparison) for our device.
  ForOurDevice(device);
}

void PinAgent::RequestAuthorization(const QDBusObjectPath& device) { ForOurDevice(device); }

void PinAgent::AuthorizeService(const QDBusObjectPath&, const QString&) {
  // Incoming connections are never this program's business.
  sendErrorReply(kRejected, QStringLiteral("Service authorisation is not handled here"));
}

void PinAgent::DisplayPinCode(const QDBusObjectPath&, const QString&) {}

void PinAgent::DisplayPasskey(const QDBusObjectPath&, uint, ushort) {}

void PinAgent::Release() { registered_ = false; }

void PinAgent::Cancel() {}

}  // namespace vandrel::bluez
