#include "link/BluetoothLink.h"

#include "data/DeviceIdentity.h"
#include "data/ModelTable.h"

#include <string>
#include <utility>

namespace vandrel {
namespace {

std::u16string_view Utf16(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

}  // namespace

BluetoothLink::BluetoothLink(State& state, BluetoothPlatform& platform, Dialogs& dialogs,
                             ExchangeView& view, LinkHost& host, int commTimeoutMs, QObject* parent)
    : QObject(parent),
      state_(state),
      platform_(platform),
      dialogs_(dialogs),
      view_(view),
      host_(host),
      transport_(platform),
      traced_(transport_),
      commTimer_(commTimeoutMs),
      exchange_(state, *this, view, commTimer_) {
  traced_.SetReceiver(this);
  connect(&commTimer_, &QtCommTimer::expired, this, &BluetoothLink::OnCommTimeout);
  // A completed read also ends a search still running for it.
  exchange_.SetReadFinishedHook([this] { TerminateSearch(); });
  connectGuard_.setSingleShot(true);
  connect(&connectGuard_, &QTimer::timeout, this, &BluetoothLink::OnConnectGuard);

  connect(&platform_, &BluetoothPlatform::discoveryComplete, this,
          &BluetoothLink::OnDiscoveryComplete);
  connect(&platform_, &BluetoothPlatform::connectResult, this, &BluetoothLink::OnConnectResult);
}

BluetoothLink::~BluetoothLink() {
  // Leave no connection or attempt behind the program's back.
  if (conn_ != Conn::Idle) platform_.Disconnect();
}

bool BluetoothLink::ShowError(int code) {
  if (code == 0) return false;
  dialogs_.Message(kErrorTitle, platform_.ErrorText(code).toStdString(), MessageIcon::Error,
                   MessageButtons::Ok);
  return true;
}

void BluetoothLink::Warn(std::string_view text) {
  dialogs_.Message(kWarningTitle, text, MessageIcon::Warning, MessageButtons::Ok);
}

std::optional<RadioInfo> BluetoothLink::GetRadio() {
  QList<RadioInfo> radios;
  if (ShowError(platform_.EnumRadios(radios)) || radios.isEmpty()) {
    Warn(kNoAdapterText);
    return std::nullopt;
  }
  // An adapter that is switched off cannot search or connect; telling the user it is missing
  // would send them looking for hardware they have.
  if (!radios.front().poweredOn) {
    Warn(kAdapterOffText);
    return std::nullopt;
  }
  return radios.front();
}

void BluetoothLink::StartupPass() {
  const std::optional<RadioInfo> radio = GetRadio();
  if (!radio) return;
  if (!ShowError(
          platform_.Discovery(*radio, BluetoothPlatform::Inquiry::Startup, kStartupInquirySeconds)))
    startupRadio_ = radio;
}

void BluetoothLink::StartSearch() {
  const std::optional<RadioInfo> radio = GetRadio();
  if (!radio) return;
  host_.ClearDeviceList();
  if (!ShowError(
          platform_.Discovery(*radio, BluetoothPlatform::Inquiry::Search, kSearchInquirySeconds)))
    searchRadio_ = radio;
}

void BluetoothLink::TerminateSearch() {
  // The search's owner has given up on it (the dialog closed, or a read ended): a completion
  // that still arrives would only report a search nobody waits for.
  searchRadio_.reset();
  platform_.Terminate(BluetoothPlatform::Inquiry::Search);
}

void BluetoothLink::OnDiscoveryComplete(BluetoothPlatform::Inquiry which, bool hasList,
                                        const QStringList& addresses) {
  if (which == BluetoothPlatform::Inquiry::Startup) {
    const std::optional<RadioInfo> radio = std::exchange(startupRadio_, std::nullopt);
    if (radio && hasList) UnpairInstruments(*radio, addresses);
    return;
  }
  const std::optional<RadioInfo> radio = std::exchange(searchRadio_, std::nullopt);
  if (!radio) return;
  QList<FoundDevice> devices;
  if (hasList) {
    devices.reserve(addresses.size());
    for (const QString& address : addresses) {
      FoundDevice device{address, false, {}};
      device.nameKnown = platform_.GetName(*radio, address, device.name) == 0;
      devices.append(device);
    }
  }
  host_.FindComplete(hasList, devices);
}

void BluetoothLink::UnpairInstruments(const RadioInfo& radio, const QStringList& addresses) {
  // Every instrument pairs afresh with the PIN on its next connection. Failures here are not
  // worth a message: the pairing just stays.
  for (const QString& address : addresses) {
    QString name;
    if (platform_.GetName(radio, address, name) != 0 || !filterNames(Utf16(name))) continue;
    bool paired = false;
    if (platform_.GetPaired(radio, address, paired) != 0 || !paired) continue;
    platform_.Unpair(radio, address);
  }
}

bool BluetoothLink::ConnectDevice() {
  // A pairing still running (the user stopped the attempt it belonged to) holds the radio.
  if (pairing_) {
    Warn(kPairingRunningText);
    return false;
  }
  const std::optional<RadioInfo> radio = GetRadio();
  if (!radio) return false;
  const std::optional<ChosenDevice> chosen = host_.GetSelectedDevice();
  if (!chosen) return false;
  const QString* address = &chosen->address;
  // A remembered instrument may be chosen while the search still runs: the radio is needed for
  // the connection, and the search's outcome no longer matters.
  if (searchRadio_) TerminateSearch();

  // When the platform cannot tell whether the device is paired, pair anyway: the connection is
  // authenticated, and an unneeded pairing costs at most a message.
  // A failed pairing is not shown yet: the connection may come up all the same, and when it
  // does not, the pairing's reason is the most specific one (a wrong PIN, an instrument out of
  // range) and the only message of the attempt. A message here would also hold the attempt up
  // until the user answered it.
  pairFailure_.clear();
  bool paired = false;
  if (platform_.GetPaired(*radio, *address, paired) != 0 || !paired) {
    pairing_ = true;
    stopRequested_ = false;
    const int code = platform_.Pair(
        *radio, *address, settings_ ? settings_->Pin() : QString::fromLatin1(kInstrumentPin));
    pairing_ = false;
    if (code != 0) pairFailure_ = platform_.ErrorText(code).toStdString();
    // The user stopped the attempt while the pairing ran: the window has gone back to idle.
    if (std::exchange(stopRequested_, false)) {
      traced_.Note("pairing ended after the attempt was stopped");
      pairFailure_.clear();
      return false;
    }
  }

  traced_.Note("connect " + address->toStdString());
  // Set before the call, so that a result reported at once is not taken for a stray one; a
  // refused call leaves whatever connection there was as it was.
  const Conn before = std::exchange(conn_, Conn::Connecting);
  const int code = platform_.Connect(*radio, *address, QString::fromLatin1(kSerialPortServiceUuid));
  if (code != 0) {
    conn_ = before;
    const std::string failure = std::exchange(pairFailure_, {});
    if (failure.empty())
      ShowError(code);
    else
      dialogs_.Message(kErrorTitle, failure, MessageIcon::Error, MessageButtons::Ok);
    return false;
  }
  if (conn_ == Conn::Connecting) connectGuard_.start(connectGuardMs_);
  connecting_ = *chosen;
  return true;
}

void BluetoothLink::OnConnectResult(int code) {
  if (conn_ != Conn::Connecting) {
    // The attempt was given up (time-out guard, or a disconnect before an operation): a
    // connection that came up anyway is not wanted.
    traced_.Note("late connection result " + std::to_string(code) + " ignored");
    if (code == 0) platform_.Disconnect();
    return;
  }
  connectGuard_.stop();
  traced_.Note("connection result " + std::to_string(code));
  if (code != 0) {
    conn_ = Conn::Idle;
    ConnectFailed(code);
    return;
  }
  conn_ = Conn::Connected;
  // The pairing failed but the instrument took the connection: nothing went wrong for the user.
  pairFailure_.clear();
  ++connection_;
  RememberConnected();
  host_.ConnectionUpShow();
  exchange_.ConnectionUp();
  host_.CloseSelectionDialog();
}

void BluetoothLink::RememberConnected() {
  if (!settings_) return;
  const std::u16string name = connecting_.name.toStdU16String();
  const DecryptedDevice device = DeviceDecrypt(name);
  if (device.DeviceModel < 0) return;
  const auto& model = kModelTable[static_cast<size_t>(device.DeviceModel)];
  RememberedInstrument instrument;
  instrument.address = connecting_.address;
  instrument.name = connecting_.name;
  instrument.model =
      QString::fromUtf8(model.DisplayName.data(), static_cast<qsizetype>(model.DisplayName.size()));
  instrument.serial =
      QString::fromStdString(device.Identity.Serial1 + "-" + device.Identity.Serial2);
  instrument.lastUsed = QDateTime::currentDateTimeUtc();
  settings_->Remember(instrument);
  settings_->Sync();
}

void BluetoothLink::OnConnectGuard() {
  if (conn_ != Conn::Connecting) return;
  traced_.Note("no connection result: attempt given up");
  conn_ = Conn::Idle;
  // Cancelled before the message, so that the attempt cannot come up while the user reads it.
  platform_.Disconnect();
  ConnectFailed(kConnectTimedOut);
}

void BluetoothLink::ConnectFailed(int code) {
  // One message per failed attempt, the most specific: a pairing that failed says why the
  // connection then failed too (a wrong PIN, an instrument out of range).
  std::string text = std::exchange(pairFailure_, {});
  if (text.empty())
    text = code == kConnectTimedOut ? std::string(kNoAnswerText)
                                    : std::string(kConnectErrorText) + std::to_string(code);
  // The attempt is over before the message: a half-open attempt ended, the window idle again
  // while the user reads why.
  platform_.Disconnect();
  host_.CloseSelectionDialog();
  view_.ToolsStateSet(true);
  dialogs_.Message(kErrorTitle, text, MessageIcon::Error, MessageButtons::Ok);
}

void BluetoothLink::LinkBytes(std::span<const uint8_t> bytes) {
  // After the link has closed (or begun to close) the connection, late bytes belong to no
  // operation: handing them on could restart an exchange that has already ended.
  if (conn_ != Conn::Connected) return;
  exchange_.OnData(bytes);
}

void BluetoothLink::LinkClosed() {
  switch (conn_) {
    case Conn::Connecting:
      // A late report of the connection closed before this attempt started; the attempt's own
      // outcome comes as its connection result.
      return;
    case Conn::Idle:
      commTimer_.Stop();
      return;
    case Conn::Connected:
    case Conn::Closing:
      conn_ = Conn::Idle;
      commTimer_.Stop();
      view_.ToolsStateSet(true);
      return;
  }
}

bool BluetoothLink::LinkConnected() const {
  return conn_ == Conn::Connected && traced_.LinkConnected();
}

bool BluetoothLink::WriteData(std::span<const uint8_t> bytes) { return traced_.WriteData(bytes); }

void BluetoothLink::LinkFailed(std::string_view reason) {
  dialogs_.Message(kErrorTitle, reason, MessageIcon::Error, MessageButtons::Ok);
}

void BluetoothLink::OnCommTimeout() {
  // While the message is open, replies may still arrive and sends restart the timer; a further
  // expiry then adds nothing to the message already shown.
  if (conn_ != Conn::Connected || linkLostShown_) return;
  traced_.Note("no reply: communication timer expired");
  linkLostShown_ = true;
  const unsigned connection = connection_;
  dialogs_.Message(kErrorTitle, kLinkLostText, MessageIcon::Error, MessageButtons::Ok);
  linkLostShown_ = false;
  if (connection != connection_) return;
  if (conn_ == Conn::Connected) Disconnect();
  view_.ToolsStateSet(true);
}

void BluetoothLink::Disconnect() {
  switch (conn_) {
    case Conn::Connecting:
      connectGuard_.stop();
      conn_ = Conn::Idle;
      break;
    case Conn::Connected:
      conn_ = Conn::Closing;
      break;
    case Conn::Idle:
    case Conn::Closing:
      break;
  }
  // Also when the link thinks it is idle: the selection dialog closes whatever was left open.
  traced_.Disconnect();
}

void BluetoothLink::DisconnectClient() { Disconnect(); }

bool BluetoothLink::StopOperation() {
  if (pairing_ || conn_ == Conn::Connecting) {
    // The connection attempt is withdrawn: the window is idle at once, and a result that still
    // comes is a late one (a connection then closed at once).
    traced_.Note("connection attempt stopped by the user");
    if (pairing_) stopRequested_ = true;
    if (conn_ == Conn::Connecting) {
      connectGuard_.stop();
      conn_ = Conn::Idle;
      platform_.Disconnect();
    }
    pairFailure_.clear();
    host_.CloseSelectionDialog();
    view_.ToolsStateSet(true);
    return true;
  }
  if (conn_ != Conn::Connected) return false;
  traced_.Note("stopped by the user");
  commTimer_.Stop();
  Disconnect();
  // A reply cut off by the stop must not run into the first reply of the next connection.
  exchange_.Assembler() = FrameAssembler();
  view_.ToolsStateSet(true);
  return true;
}

}  // namespace vandrel
