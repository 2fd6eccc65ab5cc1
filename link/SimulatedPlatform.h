// A Bluetooth radio that exists only in the program: one adapter, emulated instruments in range
// (and a device of another kind), pairing with the instruments' PIN, and a client connection
// whose bytes go to the chosen instrument's emulator. It stands in for the hardware in tests and
// in `vandrel --demo`; every fault the link must survive can be switched on per device.
//
// Every event (inquiry end, connection result, reply chunk, disconnection) is delivered from the
// event loop, never from inside the call that caused it, as a real radio does.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "link/BluetoothPlatform.h"
#include "sim/InstrumentEmulator.h"

namespace vandrel {

// Result codes of the simulated radio: Linux errno values, as a BlueZ backend reports them, plus
// the link's own kConnectTimedOut (43) for an attempt that got no answer.
namespace simcode {
inline constexpr int kNoSuchRadio = 19;         // ENODEV: the radio asked for is not there
inline constexpr int kRadioOff = 100;           // ENETDOWN: the adapter is switched off
inline constexpr int kEnumFailed = 6;           // ENXIO: the Bluetooth service is unreachable
inline constexpr int kNoDevice = 113;           // EHOSTUNREACH: no such device in range
inline constexpr int kNameFailed = 112;         // EHOSTDOWN: the device did not tell its name
inline constexpr int kPinRejected = 129;        // EKEYREJECTED: pairing refused (wrong PIN)
inline constexpr int kNotPaired = 2;            // ENOENT: unpair of a device not paired
inline constexpr int kAuthFailed = 13;          // EACCES: connection needs pairing first
inline constexpr int kConnectionRefused = 111;  // ECONNREFUSED: the device refused
inline constexpr int kBusy = 16;                // EBUSY: inquiry or connection already running
inline constexpr int kNotConnected = 107;       // ENOTCONN: write with no connection
inline constexpr int kWriteFailed = 5;          // EIO: the bytes could not be sent
}  // namespace simcode

struct SimulatedOptions {
  bool adapterPresent = true;
  bool adapterPoweredOn = true;
  bool enumFails = false;      // EnumRadios answers kEnumFailed
  bool inquiryNoList = false;  // inquiries end without a device list
  bool writeFails = false;     // every Write answers kWriteFailed
  int startupInquiryMs = 300;  // the 1-second start-up pass ends this soon
  int searchInquiryMs = 600;   // the 5-second search ends this soon, so a demo is quick
  int connectDelayMs = 300;    // an accepted connection comes up after this
  int connectTimeoutMs = kConnectTimeoutMs;  // a device that does not answer: 43 after this
  int replyLatencyMs = 0;  // between reply chunks (0: next turn of the event loop)
};

struct SimulatedDevice {
  enum class OnConnect {
    Accept,
    TimeOut,  // no answer: connectResult(43) after connectTimeoutMs
    Refuse,   // connectResult(refuseCode) after connectDelayMs
    Ignore,   // no connection result at all (a broken platform)
  };

  QString address;
  QString name;
  bool paired = false;
  // Null for a device that is not an instrument; it accepts a connection but never answers.
  std::unique_ptr<sim::InstrumentEmulator> emulator;

  OnConnect onConnect = OnConnect::Accept;
  int refuseCode = simcode::kConnectionRefused;
  // The PIN the instrument pairs with (empty: the program's constant); any other is refused.
  QString pin;
  bool hidden = false;        // not discoverable: no inquiry lists it, yet it accepts a connection
  bool nameFails = false;     // GetName answers kNameFailed
  int dropAfterReplies = -1;  // the device closes the link once it has sent this many replies
  int silentAfterReplies = -1;  // the device hears nothing once it has sent this many replies
};

class SimulatedPlatform : public BluetoothPlatform {
  Q_OBJECT

 public:
  using Options = SimulatedOptions;
  using Device = SimulatedDevice;

  // The radio with no devices in range; add them with AddDemoDevices or AddDevice.
  explicit SimulatedPlatform(Options options = {}, QObject* parent = nullptr);
  ~SimulatedPlatform() override;

  // Three instruments with demonstration memories and a headset:
  //   00:11:22:33:44:01 "MX-41 0007-0193"   extended command set, paired
  //   00:11:22:33:44:02 "TG50/1 1234-5678"  extended command set
  //   00:11:22:33:44:03 "TG50 0001-0002"    older command set only, paired
  //   00:11:22:33:44:04 "Headset BT-200"    not an instrument, paired
  void AddDemoDevices(uint32_t seed = 7);
  // An instrument; a null emulator makes a device of another kind.
  Device& AddDevice(const QString& address, const QString& name,
                    std::unique_ptr<sim::InstrumentEmulator> emulator, bool paired = false);

  // Null for an unknown address.
  Device* FindDevice(const QString& address);
  sim::InstrumentEmulator* Emulator(const QString& address);
  Options& options() { return options_; }
  // The device of the connection that is up or being made, or null.
  QString ConnectedAddress() const;

  // The calls made, in order, as "Call" or "Call address" ("EnumRadios", "Discovery",
  // "Terminate", "GetName", "GetPaired", "Pair", "Unpair", "Connect", "Disconnect"); writes are
  // counted instead, so that a long exchange does not fill the list.
  const QStringList& Calls() const { return calls_; }
  size_t WritesMade() const { return writes_; }
  // The PINs Pair was called with, in order.
  const QStringList& PinsTried() const { return pins_; }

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

  static const RadioInfo& Radio();

 private:
  enum class Conn { Idle, Connecting, Connected };
  struct Pending {
    QByteArray chunk;
    bool drop = false;  // the device closes the link here
  };

  int CheckRadio(const RadioInfo& radio) const;
  void EndInquiry(Inquiry which);
  void OnConnectTimer();
  void DeliverNext();
  int ReplyLatencyMs() const;
  void Drop();

  Options options_;
  std::vector<std::unique_ptr<Device>> devices_;
  QStringList calls_;
  QStringList pins_;
  size_t writes_ = 0;
  QTimer startupInquiry_;
  QTimer searchInquiry_;
  QTimer connectTimer_;
  QTimer deliveryTimer_;
  Conn conn_ = Conn::Idle;
  Device* target_ = nullptr;
  std::deque<Pending> pending_;
};

}  // namespace vandrel
