// The link to an instrument over Bluetooth: the start-up pass that forgets earlier pairings, the
// instrument search, pairing with the instruments' PIN, the client connection, the
// communication timer, and the hand-over of received bytes to the exchange. The exchange talks to
// it as its Link; the bytes go through the one trace point to the platform's transport.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <string>
#include <string_view>

#include "data/Dialogs.h"
#include "data/State.h"
#include "link/BluetoothPlatform.h"
#include "link/ChunkTrace.h"
#include "link/CommTimerQt.h"
#include "link/PlatformTransport.h"
#include "link/TracingLink.h"
#include "link/UserSettings.h"
#include "protocol/Exchange.h"
#include "protocol/ExchangeView.h"
#include "protocol/Link.h"

namespace vandrel {

inline constexpr char kInstrumentPin[] = "1234";  // the same fixed PIN for every instrument
inline constexpr int kStartupInquirySeconds = 1;
inline constexpr int kSearchInquirySeconds = 5;

inline constexpr std::string_view kNoAdapterText = "Bluetooth адаптер не обнаружен.";
inline constexpr std::string_view kNoAnswerText = "Устройство не отвечает";
inline constexpr std::string_view kConnectErrorText = "Ошибка подключения. №: ";
inline constexpr std::string_view kLinkLostText = "Связь прервана.";
inline constexpr std::string_view kAdapterOffText = "Bluetooth адаптер выключен.";
inline constexpr std::string_view kPairingRunningText =
    "Идёт сопряжение с прибором. Повторите попытку через несколько секунд.";
inline constexpr std::string_view kWarningTitle = "Предупреждение";
inline constexpr std::string_view kErrorTitle = "Ошибка";

// The platform reports a connection attempt that gets no answer after kConnectTimeoutMs; the
// link gives it this much longer before it gives up on its own, so that a platform that never
// answers cannot leave the window waiting.
inline constexpr int kConnectGuardMarginMs = 2000;

// A device the search found, with the result of asking its name.
struct FoundDevice {
  QString address;
  bool nameKnown = false;
  QString name;
};

// The instrument the user chose: its address (the platform's form) and its Bluetooth name.
struct ChosenDevice {
  QString address;
  QString name;
};

// What the link needs of the main window and of the selection dialog.
class LinkHost {
 public:
  virtual ~LinkHost() = default;
  // Selection dialog: empty the device list (a search starts).
  virtual void ClearDeviceList() = 0;
  // Selection dialog: the search ended; hasList false when the platform gave no list.
  virtual void FindComplete(bool hasList, const QList<FoundDevice>& devices) = 0;
  // Selection dialog: the chosen instrument, after the dialog has reported it to its owner;
  // nothing (after its own warning) when no row is selected.
  virtual std::optional<ChosenDevice> GetSelectedDevice() = 0;
  virtual void CloseSelectionDialog() = 0;
  // Main window, connection up: data panel, write button and identity labels shown, layout.
  virtual void ConnectionUpShow() = 0;
};

class BluetoothLink : public QObject, public Link, private LinkReceiver {
  Q_OBJECT

 public:
  // The platform, dialogs, view and host must outlive the link.
  BluetoothLink(State& state, BluetoothPlatform& platform, Dialogs& dialogs, ExchangeView& view,
                LinkHost& host, int commTimeoutMs = kCommunicationTimeoutMs,
                QObject* parent = nullptr);
  ~BluetoothLink() override;

  // At program start: a 1-second inquiry whose completion unpairs the paired instruments.
  void StartupPass();
  // The first radio, or nothing after the adapter warning.
  std::optional<RadioInfo> GetRadio();
  // Empties the dialog's list and starts the 5-second instrument search.
  void StartSearch();
  // Pairs with the chosen instrument when needed and starts the connection. True when the
  // attempt has started; the outcome arrives later.
  bool ConnectDevice();
  // Stops a running search; a completion that still comes is not passed to the dialog.
  void TerminateSearch();
  // Closes the client connection (the selection dialog does this before an operation).
  void DisconnectClient();
  // The user stops the running exchange: the connection is closed, the timer stopped, bytes
  // still on their way are dropped and the window returns to idle. What the exchange stored so
  // far stays. A connection attempt (pairing or connecting) is withdrawn the same way, without a
  // message. False (and nothing done) when neither runs.
  bool StopOperation();

  // Pairing then uses the settings' PIN, and every instrument whose connection came up is
  // remembered there (not owned; nothing is remembered and the constant PIN is used without).
  void SetUserSettings(UserSettings* settings) { settings_ = settings; }

  // Every chunk in both directions goes to this trace while it is set (not owned).
  void SetTrace(ChunkTrace* trace) { traced_.SetTrace(trace); }
  Exchange& exchange() { return exchange_; }

  // Only while the connection is up, as the link sees it.
  bool LinkConnected() const override;
  bool WriteData(std::span<const uint8_t> bytes) override;
  void Disconnect() override;

  // How long after the start of a connection attempt the link stops waiting for its result and
  // treats it as timed out (tests shorten it).
  void SetConnectGuardMs(int ms) { connectGuardMs_ = ms; }
  // True from a started connection attempt until its result (or the guard) arrives.
  bool Connecting() const { return conn_ == Conn::Connecting; }

 private:
  // The link's view of the client connection. Closing: the link has asked the platform to close
  // an open connection and waits for its disconnection; received data is no longer handed on.
  enum class Conn { Idle, Connecting, Connected, Closing };

  void OnDiscoveryComplete(BluetoothPlatform::Inquiry which, bool hasList,
                           const QStringList& addresses);
  void OnConnectResult(int code);
  // What the transport reports, after the trace has seen it.
  void LinkBytes(std::span<const uint8_t> bytes) override;
  void LinkClosed() override;
  void LinkFailed(std::string_view reason) override;
  void OnCommTimeout();
  void OnConnectGuard();
  void RememberConnected();
  void ConnectFailed(int code);
  void UnpairInstruments(const RadioInfo& radio, const QStringList& addresses);
  void Warn(std::string_view text);
  // Shows the platform's message for a failed call; true when code was not 0.
  bool ShowError(int code);

  State& state_;
  BluetoothPlatform& platform_;
  Dialogs& dialogs_;
  ExchangeView& view_;
  LinkHost& host_;
  UserSettings* settings_ = nullptr;
  // The instrument of the running connection attempt, remembered once it comes up.
  ChosenDevice connecting_;
  PlatformTransport transport_;
  TracingLink traced_;
  QtCommTimer commTimer_;
  Exchange exchange_;
  QTimer connectGuard_;
  int connectGuardMs_ = kConnectTimeoutMs + kConnectGuardMarginMs;
  Conn conn_ = Conn::Idle;
  // Counts connections that came up, so that a handler resumed after a modal message can tell
  // whether the connection it was about is still the current one.
  unsigned connection_ = 0;
  bool linkLostShown_ = false;
  // The platform's text for a failed pairing of the running attempt, shown only when the
  // connection fails too.
  std::string pairFailure_;
  // True while Pair runs (it keeps events flowing); the user may stop the attempt meanwhile.
  bool pairing_ = false;
  bool stopRequested_ = false;
  std::optional<RadioInfo> startupRadio_;
  std::optional<RadioInfo> searchRadio_;
};

}  // namespace vandrel
