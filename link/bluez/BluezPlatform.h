// The Bluetooth radio of a Linux computer: BlueZ over D-Bus, through Qt Bluetooth where Qt
// offers what the link needs (the inquiry) and through QtDBus where it does not: Qt 6.4 has no
// PIN pairing, and its socket reports every failed connection as the same error, so this backend
// pairs with its own agent and connects through its own serial-port profile.
//
// A device BlueZ does not know (removed at start, never found since: a remembered instrument, an
// address typed in) is searched for with BlueZ's own discovery until BlueZ reports it: Pair waits
// for it, Connect starts its attempt at once and connects when it appears; both within the
// connection time-out.
//
// Threads: one. Pair waits in a local event loop (events keep flowing) for at most
// connectTimeoutMs + pairTimeoutMs; every other call returns at once or after one short D-Bus
// round trip.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QLocalSocket>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "link/BluetoothPlatform.h"

class QBluetoothDeviceDiscoveryAgent;
class QDBusPendingCallWatcher;

namespace vandrel {

struct BluezOptions {
  // No answer to a connection attempt within this time is reported as kConnectTimedOut.
  int connectTimeoutMs = kConnectTimeoutMs;
  // A pairing that has not finished by then is cancelled and reported as not answered.
  int pairTimeoutMs = 20000;
  // Bound of every short D-Bus call (property reads, registrations).
  int callTimeoutMs = 5000;
  // How often BlueZ is asked whether it knows a device searched for.
  int devicePollMs = 200;
  // An inquiry that has not ended this long after its seconds is ended with what it saw.
  int inquiryGraceMs = 3000;
};

// The program's default radio.
std::unique_ptr<BluetoothPlatform> MakeBluezPlatform(QObject* parent = nullptr);

namespace bluez {
class SppProfile;
}

class BluezPlatform : public BluetoothPlatform {
  Q_OBJECT

 public:
  // bus: where BlueZ is; the pairing agent and the serial-port profile are exported there too,
  // since BlueZ answers a caller through its own connection. Qt's inquiry always uses the
  // system bus, so another bus serves only tests of the other calls.
  explicit BluezPlatform(BluezOptions options = {}, QObject* parent = nullptr,
                         QDBusConnection bus = QDBusConnection::systemBus());
  ~BluezPlatform() override;

  int EnumRadios(QList<RadioInfo>& radios) override;
  int Discovery(const RadioInfo& radio, Inquiry which, int seconds) override;
  void Terminate(Inquiry which) override;
  int GetName(const RadioInfo& radio, const QString& address, QString& name) override;
  int GetPaired(const RadioInfo& radio, const QString& address, bool& paired) override;
  int Pair(const RadioInfo& radio, const QString& address, const QString& pin) override;
  int Unpair(const RadioInfo& radio, const QString& address) override;
  int Connect(const RadioInfo& radio, const QString& address, const QString& serviceUuid) override;
  int Write(std::span<const uint8_t> bytes) override;
  void Disconnect() override;
  bool IsConnected() const override;
  QString ErrorText(int code) const override;

 private:
  struct Adapter {
    QString path;
    RadioInfo info;
  };
  struct InquiryRun {
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> agent;
    QTimer guard;
    bool running = false;
  };
  enum class Conn { Idle, Connecting, Connected };

  // Fills adapters_ from BlueZ; absent is set when no BlueZ answers on the bus at all.
  int ReadAdapters(bool& absent);
  // The BlueZ object of the radio's adapter, re-reading the adapters when it is not known.
  int AdapterPath(const RadioInfo& radio, QString& path);
  // Adapter path plus a powered check: calls that need the radio on get kRadioOff.
  int PoweredAdapter(const RadioInfo& radio, QString& path);
  int DevicePath(const RadioInfo& radio, const QString& address, QString& path, bool needPower);
  int ReadProperty(const QString& path, const QString& interface, const QString& name,
                   QVariant& value);
  // Whether BlueZ has the device object now; a non-zero result when BlueZ could not be asked.
  int DeviceKnown(const QString& device, bool& known);
  // BlueZ's own discovery on the adapter, so that a device it does not know gets reported. The
  // stop ends only a discovery this backend started.
  void StartDeviceDiscovery(const QString& adapter);
  void StopDeviceDiscovery();
  // Searches until BlueZ knows the device or ms have passed, events flowing; true when known.
  bool WaitForDevice(const QString& adapter, const QString& device, int ms);
  // Registers the serial-port profile and asks BlueZ to connect it; conn_ is Connecting.
  int StartConnection(const QString& device);
  void OnDevicePoll();
  int Call(const QString& path, const QString& interface, const QString& method,
           const QVariantList& args);

  InquiryRun& Run(Inquiry which) { return which == Inquiry::Startup ? startup_ : search_; }
  void EndInquiry(Inquiry which, bool hasList);
  void StopAgent(InquiryRun& run);

  void OnConnectReply(QDBusPendingCallWatcher* watcher);
  void OnConnectTimeout();
  void OnSocket(int fd);
  void OnSocketClosed();
  void OnDisconnectRequested();
  // Ends the attempt with a result for the link; the result is delivered once, later.
  void FailAttempt(int code, bool deliverNow);
  // Forgets the profile registration, so that BlueZ closes its side of the link too.
  void ReleaseProfile();
  void CloseSocket();

  BluezOptions options_;
  QDBusConnection bus_;
  QList<Adapter> adapters_;
  InquiryRun startup_;
  InquiryRun search_;

  Conn conn_ = Conn::Idle;
  unsigned attempt_ = 0;  // numbers connection attempts, so that late events can be told apart
  QString devicePath_;
  QString serviceUuid_;
  QString profilePath_;
  std::unique_ptr<bluez::SppProfile> profile_;
  QPointer<QDBusPendingCallWatcher> connectCall_;
  QTimer connectTimer_;
  std::unique_ptr<QLocalSocket> socket_;
  bool pairing_ = false;

  // The adapter whose discovery this backend started and has not stopped yet.
  QString discoveryAdapter_;
  // The running attempt waits for BlueZ to report this device before it connects.
  QString awaitedDevice_;
  QTimer devicePoll_;
  // A pairing just waited the whole connection time-out for this device in vain: the
  // connection that follows does not wait a second time.
  QString missedDevice_;
};

}  // namespace vandrel
