// The Bluetooth radio as the link uses it: radios, inquiry, names and pairing, one client
// connection to the instrument's serial-port service, and the platform's own error texts.
// Backends: BlueZ (the program's default), a simulated radio with emulated instruments (tests and
// --demo). Calls return a result code, 0 for success; events arrive as signals on the UI thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

namespace vandrel {

// Connection result that means "the instrument did not answer" (a time-out).
inline constexpr int kConnectTimedOut = 43;
inline constexpr char kSerialPortServiceUuid[] = "00001101-0000-1000-8000-00805F9B34FB";
inline constexpr int kConnectTimeoutMs = 8000;

struct RadioInfo {
  QString name;
  QString address;
  bool poweredOn = true;
};

class BluetoothPlatform : public QObject {
  Q_OBJECT

 public:
  // The start-up pass that forgets earlier pairings, and the instrument search.
  enum class Inquiry { Startup, Search };
  Q_ENUM(Inquiry)

  using QObject::QObject;
  ~BluetoothPlatform() override = default;

  // Fills radios with the adapters present (the link uses only the first).
  virtual int EnumRadios(QList<RadioInfo>& radios) = 0;
  // Starts an inquiry of at most `seconds`; exactly one discoveryComplete follows a 0 result.
  virtual int Discovery(const RadioInfo& radio, Inquiry which, int seconds) = 0;
  // Stops a running inquiry (its completion may then come with or without a list).
  virtual void Terminate(Inquiry which) = 0;

  // Address texts are the platform's own form, handed back unchanged.
  virtual int GetName(const RadioInfo& radio, const QString& address, QString& name) = 0;
  virtual int GetPaired(const RadioInfo& radio, const QString& address, bool& paired) = 0;
  // Pairs with the PIN. May take seconds; a backend keeps events flowing while it waits and
  // never waits for ever.
  virtual int Pair(const RadioInfo& radio, const QString& address, const QString& pin) = 0;
  virtual int Unpair(const RadioInfo& radio, const QString& address) = 0;

  // Starts the client connection to the service (authenticated, encrypted). A 0 result means
  // the attempt started; connectResult follows once: 0 up, kConnectTimedOut, or another code.
  virtual int Connect(const RadioInfo& radio, const QString& address,
                      const QString& serviceUuid) = 0;
  // Hands the bytes to the connection; 0 when they were taken.
  virtual int Write(std::span<const uint8_t> bytes) = 0;
  // Closes the connection or the attempt; disconnected follows when it was up.
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;

  // The platform's readable text for a result code (Russian).
  virtual QString ErrorText(int code) const = 0;

 signals:
  // hasList false: the inquiry ended without a device list.
  void discoveryComplete(vandrel::BluetoothPlatform::Inquiry which, bool hasList,
                         const QStringList& addresses);
  void connectResult(int code);
  void dataReceived(const QByteArray& chunk);
  void disconnected();
};

}  // namespace vandrel
