// The client side of the serial-port profile as an org.bluez.Profile1 object of our own. BlueZ
// hands the connected RFCOMM socket to NewConnection; registering the profile ourselves (as Qt's
// socket does internally) lets the backend call Device1.ConnectProfile itself and read BlueZ's
// error text, which tells a page time-out from a refusal.
#pragma once

#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vandrel::bluez {

class SppProfile : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.bluez.Profile1")

 public:
  using QObject::QObject;

  // The device whose connection is awaited; NewConnection for any other is rejected.
  void Expect(const QString& devicePath) { expected_ = devicePath; }
  void ExpectNothing() { expected_.clear(); }

 public slots:
  void NewConnection(const QDBusObjectPath& device, const QDBusUnixFileDescriptor& fd,
                     const QVariantMap& properties);
  void RequestDisconnection(const QDBusObjectPath& device);
  void Release();

 signals:
  // A socket for the expected device; the receiver owns the descriptor (a duplicate).
  void connected(int socketFd);
  // BlueZ asks us to close the connection (DisconnectProfile, or the profile going away).
  void disconnectRequested();

 private:
  QString expected_;
};

}  // namespace vandrel::bluez
