// The program's own BlueZ pairing agent (org.bluez.Agent1). It is registered only while this
// program pairs with one instrument, on the same D-Bus connection that calls Device1.Pair, so
// BlueZ asks it for that pairing (BlueZ asks the caller's agent first). It is never made the
// system's default agent, and it answers only for the device being paired: a request about any
// other device is rejected, so it cannot accept pairings on the user's behalf.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

namespace vandrel::bluez {

class PinAgent : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.bluez.Agent1")

 public:
  // devicePath: the BlueZ object of the instrument being paired; pin: the text it expects.
  PinAgent(QDBusConnection bus, QString objectPath, QString devicePath, QString pin,
           QObject* parent = nullptr);
  ~PinAgent() override;

  // Exports the agent and registers it with BlueZ's AgentManager1. Returns a D-Bus error name
  // on failure (empty on success). Unregistered again by the destructor.
  QString Register(int timeoutMs);
  int PinRequests() const { return pinRequests_; }

 public slots:
  QString RequestPinCode(const QDBusObjectPath& device);
  uint RequestPasskey(const QDBusObjectPath& device);
  void RequestConfirmation(const QDBusObjectPath& device, uint passkey);
  void RequestAuthorization(const QDBusObjectPath& device);
  void AuthorizeService(const QDBusObjectPath& device, const QString& uuid);
  void DisplayPinCode(const QDBusObjectPath& device, const QString& pincode);
  void DisplayPasskey(const QDBusObjectPath& device, uint passkey, ushort entered);
  void Release();
  void Cancel();

 private:
  // True for the instrument being paired; otherwise sends BlueZ a rejection.
  bool ForOurDevice(const QDBusObjectPath& device);

  QDBusConnection bus_;
  QString objectPath_;
  QString devicePath_;
  QString pin_;
  bool exported_ = false;
  bool registered_ = false;
  int pinRequests_ = 0;
};

}  // namespace vandrel::bluez
