#include "link/win/WinPlatform.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QUuid>
#include <QWinEventNotifier>
#include <algorithm>
#include <climits>
#include <cwchar>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "link/win/WinCodes.h"

namespace vandrel {

namespace code = winbt::code;
using winbt::CodeForSocket;
using winbt::CodeForWin32;

// The one way back from the worker threads: a result is posted to the platform while it lives,
// and dropped once it is gone. Posting under the lock means the platform cannot be destroyed
// between the check and the post; Qt discards events posted to an object it then destroys.
struct WinPlatform::Handover {
  std::mutex mutex;
  WinPlatform* owner = nullptr;
  // Inquiries run one after another: a second one waits for the radio instead of failing.
  std::mutex inquiry;

  void Post(std::function<void(WinPlatform&)> deliver) {
    const std::lock_guard lock(mutex);
    if (owner == nullptr) return;
    WinPlatform* target = owner;
    QMetaObject::invokeMethod(
        target, [target, deliver = std::move(deliver)] { deliver(*target); }, Qt::QueuedConnection);
  }
  void Detach() {
    const std::lock_guard lock(mutex);
    owner = nullptr;
  }
};

namespace {

constexpr int kInquiryUnitMs = 1280;

QString FormatAddress(BTH_ADDR address) {
  QString text;
  for (int byte = 5; byte >= 0; --byte) {
    if (byte != 5) text += QLatin1Char(':');
    text +=
        QStringLiteral("%1").arg(unsigned((address >> (8 * byte)) & 0xFF), 2, 16, QLatin1Char('0'));
  }
  return text.toUpper();
}

// "00:11:22:33:44:55" (either case) into the 48-bit address Windows uses.
bool ParseAddress(const QString& text, BTH_ADDR& address) {
  if (text.size() != 17) return false;
  address = 0;
  for (int byte = 0; byte < 6; ++byte) {
    if (byte > 0 && text[byte * 3 - 1] != QLatin1Char(':')) return false;
    bool ok = false;
    const unsigned value = text.mid(byte * 3, 2).toUInt(&ok, 16);
    if (!ok || !text[byte * 3].isLetterOrNumber() || !text[byte * 3 + 1].isLetterOrNumber())
      return false;
    address = (address << 8) | value;
  }
  return true;
}

QString DeviceName(const BLUETOOTH_DEVICE_INFO& info) {
  const size_t length = wcsnlen(info.szName, BLUETOOTH_MAX_NAME_SIZE);
  return QString::fromWCharArray(info.szName, qsizetype(length));
}

BLUETOOTH_DEVICE_INFO EmptyDeviceInfo() {
  BLUETOOTH_DEVICE_INFO info{};
  info.dwSize = sizeof info;
  return info;
}

// Everything a pairing's worker thread and the authentication callback use; it lives as long as
// the worker, which may outlive the call to Pair.
struct PairJob {
  std::shared_ptr<WinBluetoothApi> api;
  HANDLE radio = nullptr;
  BLUETOOTH_DEVICE_INFO info = EmptyDeviceInfo();
  HBLUETOOTH_AUTHENTICATION_REGISTRATION registration = nullptr;
  QByteArray pin;
};

// Called by Windows on a thread of its own when the instrument asks for authentication: a legacy
// pairing gets the PIN, a secure simple pairing is confirmed (the instrument is the one chosen).
BOOL CALLBACK AnswerWithPin(LPVOID context, PBLUETOOTH_AUTHENTICATION_CALLBACK_PARAMS params) {
  if (context == nullptr || params == nullptr) return FALSE;
  const PairJob& job = *static_cast<const PairJob*>(context);
  BLUETOOTH_AUTHENTICATE_RESPONSE response{};
  response.bthAddressRemote = params->deviceInfo.Address;
  response.authMethod = params->authenticationMethod;
  switch (params->authenticationMethod) {
    case BLUETOOTH_AUTHENTICATION_METHOD_LEGACY: {
      const auto length = std::min<qsizetype>(job.pin.size(), BTH_MAX_PIN_SIZE);
      std::copy_n(job.pin.constData(), length, response.pinInfo.pin);
      response.pinInfo.pinLength = UCHAR(length);
      break;
    }
    case BLUETOOTH_AUTHENTICATION_METHOD_NUMERIC_COMPARISON:
      response.numericCompInfo.NumericValue = params->Numeric_Value;
      break;
    case BLUETOOTH_AUTHENTICATION_METHOD_PASSKEY_NOTIFICATION:
      response.passkeyInfo.passkey = params->Passkey;
      break;
    case BLUETOOTH_AUTHENTICATION_METHOD_PASSKEY:
      response.passkeyInfo.passkey = job.pin.toUInt();
      break;
    default:
      response.negativeResponse = TRUE;
      break;
  }
  return job.api->SendAuthenticationResponseEx(job.radio, &response) == ERROR_SUCCESS;
}

struct InquiryResult {
  bool hasList = false;
  QList<WinPlatform::FoundDevice> found;
};

// Blocks for the whole inquiry: worker threads only.
InquiryResult RunInquiry(WinBluetoothApi& api, unsigned char multiplier) {
  BLUETOOTH_DEVICE_SEARCH_PARAMS params{};
  params.dwSize = sizeof params;
  params.fReturnAuthenticated = TRUE;
  params.fReturnRemembered = TRUE;
  params.fReturnUnknown = TRUE;
  params.fReturnConnected = TRUE;
  params.fIssueInquiry = TRUE;
  params.cTimeoutMultiplier = multiplier;
  params.hRadio = nullptr;

  InquiryResult result;
  BLUETOOTH_DEVICE_INFO info = EmptyDeviceInfo();
  const HBLUETOOTH_DEVICE_FIND find = api.FindFirstDevice(&params, &info);
  if (find == nullptr) {
    // No device in range is an empty list; anything else is an inquiry that did not run.
    result.hasList = api.LastError() == ERROR_NO_MORE_ITEMS;
    return result;
  }
  do {
    const QString address = FormatAddress(info.Address.ullLong);
    const bool seen = std::any_of(result.found.cbegin(), result.found.cend(),
                                  [&](const auto& device) { return device.address == address; });
    if (!seen) result.found.append({address, DeviceName(info)});
    info = EmptyDeviceInfo();
  } while (api.FindNextDevice(find, &info));
  api.FindDeviceClose(find);
  result.hasList = true;
  return result;
}

}  // namespace

unsigned char InquiryTimeoutMultiplier(int seconds) {
  const int units = (std::max(1, seconds) * 1000 + kInquiryUnitMs - 1) / kInquiryUnitMs;
  return static_cast<unsigned char>(std::clamp(units, 1, 48));  // Windows takes at most 48
}

std::unique_ptr<BluetoothPlatform> MakeWinPlatform(QObject* parent) {
  return std::make_unique<WinPlatform>(MakeSystemWinBluetoothApi(), WinOptions{}, parent);
}

WinPlatform::WinPlatform(std::shared_ptr<WinBluetoothApi> api, WinOptions options, QObject* parent)
    : BluetoothPlatform(parent),
      api_(std::move(api)),
      options_(options),
      handover_(std::make_shared<Handover>()) {
  handover_->owner = this;
  for (InquiryRun* run : {&startup_, &search_}) run->guard.setSingleShot(true);
  connect(&startup_.guard, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Startup); });
  connect(&search_.guard, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Search); });
  connectTimer_.setSingleShot(true);
  connectTimer_.setTimerType(Qt::PreciseTimer);
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    if (conn_ == Conn::Connecting) FailAttempt(code::kTimedOut, true);
  });
}

WinPlatform::~WinPlatform() {
  // Workers still inside Windows keep the API alive and find nobody to report to.
  handover_->Detach();
  blockSignals(true);
  CloseSocket();
}

QString WinPlatform::ErrorText(int value) const { return winbt::ErrorText(value); }

// ---- radios and short calls ----------------------------------------------------------------

int WinPlatform::EnumRadios(QList<RadioInfo>& radios) {
  radios.clear();
  HANDLE radio = nullptr;
  const HBLUETOOTH_RADIO_FIND find = api_->FindFirstRadio(&radio);
  if (find == nullptr) {
    const DWORD error = api_->LastError();
    // No radio, or no Bluetooth stack at all: the link tells the user there is no adapter.
    if (error == ERROR_NO_MORE_ITEMS || error == ERROR_CALL_NOT_IMPLEMENTED) return code::kOk;
    return CodeForWin32(winbt::Call::Query, error);
  }
  do {
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    if (api_->GetRadioInfo(radio, &info) == ERROR_SUCCESS) {
      const size_t length = wcsnlen(info.szName, BLUETOOTH_MAX_NAME_SIZE);
      radios.append({QString::fromWCharArray(info.szName, qsizetype(length)),
                     FormatAddress(info.address.ullLong), api_->IsConnectable(radio) != FALSE});
    }
    api_->CloseRadio(radio);
    radio = nullptr;
  } while (api_->FindNextRadio(find, &radio));
  api_->FindRadioClose(find);
  return code::kOk;
}

int WinPlatform::OpenRadio(const RadioInfo& wanted, HANDLE& handle, bool needPower) {
  handle = nullptr;
  HANDLE radio = nullptr;
  const HBLUETOOTH_RADIO_FIND find = api_->FindFirstRadio(&radio);
  if (find == nullptr) return code::kNoSuchRadio;
  do {
    BLUETOOTH_RADIO_INFO info{};
    info.dwSize = sizeof info;
    const bool match =
        wanted.address.isEmpty() ||
        (api_->GetRadioInfo(radio, &info) == ERROR_SUCCESS &&
         FormatAddress(info.address.ullLong).compare(wanted.address, Qt::CaseInsensitive) == 0);
    if (match && handle == nullptr) {
      handle = radio;
    } else {
      api_->CloseRadio(radio);
    }
    radio = nullptr;
  } while (handle == nullptr && api_->FindNextRadio(find, &radio));
  api_->FindRadioClose(find);
  if (handle == nullptr) return code::kNoSuchRadio;
  if (needPower && !api_->IsConnectable(handle)) {
    api_->CloseRadio(handle);
    handle = nullptr;
    return code::kRadioOff;
  }
  return code::kOk;
}

int WinPlatform::ReadDevice(const RadioInfo& radio, const QString& address,
                            BLUETOOTH_DEVICE_INFO& info) {
  BTH_ADDR parsed = 0;
  if (!ParseAddress(address, parsed)) return code::kInvalidAddress;
  HANDLE handle = nullptr;
  if (const int result = OpenRadio(radio, handle, false)) return result;
  info = EmptyDeviceInfo();
  info.Address.ullLong = parsed;
  const DWORD error = api_->GetDeviceInfo(handle, &info);
  api_->CloseRadio(handle);
  return CodeForWin32(winbt::Call::Query, error);
}

int WinPlatform::GetName(const RadioInfo& radio, const QString& address, QString& name) {
  BLUETOOTH_DEVICE_INFO info;
  const int result = ReadDevice(radio, address, info);
  if (result == code::kOk) name = DeviceName(info);
  if (result == code::kInvalidAddress || result == code::kNoSuchRadio) return result;
  // Windows may not have stored a name the inquiry saw (a device it does not remember).
  if (result != code::kOk || name.isEmpty()) name = names_.value(address.toUpper());
  if (!name.isEmpty()) return code::kOk;
  return result != code::kOk ? result : code::kNoName;
}

int WinPlatform::GetPaired(const RadioInfo& radio, const QString& address, bool& paired) {
  BLUETOOTH_DEVICE_INFO info;
  if (const int result = ReadDevice(radio, address, info)) return result;
  paired = info.fAuthenticated != FALSE;
  return code::kOk;
}

int WinPlatform::Unpair(const RadioInfo& radio, const QString& address) {
  BTH_ADDR parsed = 0;
  if (!ParseAddress(address, parsed)) return code::kInvalidAddress;
  HANDLE handle = nullptr;
  if (const int result = OpenRadio(radio, handle, false)) return result;
  api_->CloseRadio(handle);
  BLUETOOTH_ADDRESS device{};
  device.ullLong = parsed;
  return CodeForWin32(winbt::Call::Query, api_->RemoveDevice(&device));
}

// ---- pairing -------------------------------------------------------------------------------

int WinPlatform::Pair(const RadioInfo& radio, const QString& address, const QString& pin) {
  BTH_ADDR parsed = 0;
  if (!ParseAddress(address, parsed)) return code::kInvalidAddress;
  // Pair runs a local event loop: a second Pair from an event handled meanwhile must not start.
  if (pairing_) return code::kBusy;
  auto job = std::make_shared<PairJob>();
  if (const int result = OpenRadio(radio, job->radio, true)) return result;
  job->api = api_;
  job->pin = pin.toLatin1();
  job->info.Address.ullLong = parsed;
  api_->GetDeviceInfo(job->radio, &job->info);  // the name and class, where Windows has them
  job->info.Address.ullLong = parsed;
  const DWORD registered =
      api_->RegisterForAuthenticationEx(&job->info, &job->registration, &AnswerWithPin, job.get());
  if (registered != ERROR_SUCCESS) {
    api_->CloseRadio(job->radio);
    return CodeForWin32(winbt::Call::Pair, registered);
  }

  pairing_ = true;
  pairDone_ = false;
  const unsigned id = ++pairId_;
  std::thread([handover = handover_, job, id] {
    const DWORD result =
        job->api->AuthenticateDeviceEx(job->radio, &job->info, MITMProtectionNotRequiredBonding);
    job->api->UnregisterAuthentication(job->registration);
    job->api->CloseRadio(job->radio);
    handover->Post([id, result](WinPlatform& platform) { platform.OnPairDone(id, result); });
  }).detach();

  QEventLoop loop;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
  watchdog.start(options_.pairTimeoutMs);
  pairLoop_ = &loop;
  if (!pairDone_) loop.exec(QEventLoop::ExcludeUserInputEvents);
  pairLoop_ = nullptr;
  pairing_ = false;
  if (!pairDone_) {
    ++pairId_;  // its result, when it comes, answers nobody
    return code::kPairingNoAnswer;
  }
  return CodeForWin32(winbt::Call::Pair, pairResult_);
}

void WinPlatform::OnPairDone(unsigned id, unsigned long result) {
  if (id != pairId_ || pairDone_) return;
  pairDone_ = true;
  pairResult_ = result;
  if (pairLoop_ != nullptr) pairLoop_->quit();
}

// ---- inquiry -------------------------------------------------------------------------------

int WinPlatform::Discovery(const RadioInfo& radio, Inquiry which, int seconds) {
  HANDLE handle = nullptr;
  if (const int result = OpenRadio(radio, handle, true)) return result;
  api_->CloseRadio(handle);

  // A new inquiry of the same kind replaces one still running; the single completion that
  // follows reports the new one.
  InquiryRun& run = Run(which);
  const unsigned id = ++run.id;
  run.running = true;
  const unsigned char multiplier = InquiryTimeoutMultiplier(seconds);
  run.guard.start(multiplier * kInquiryUnitMs + options_.inquiryGraceMs);
  std::thread([handover = handover_, api = api_, which, id, multiplier] {
    InquiryResult result;
    {
      const std::lock_guard lock(handover->inquiry);
      result = RunInquiry(*api, multiplier);
    }
    handover->Post([which, id, result = std::move(result)](WinPlatform& platform) {
      platform.OnInquiryDone(which, id, result.hasList, result.found);
    });
  }).detach();
  return code::kOk;
}

void WinPlatform::OnInquiryDone(Inquiry which, unsigned id, bool hasList,
                                const QList<FoundDevice>& found) {
  InquiryRun& run = Run(which);
  if (id != run.id || !run.running) return;
  run.running = false;
  run.guard.stop();
  QStringList addresses;
  for (const FoundDevice& device : found) {
    addresses << device.address;
    if (!device.name.isEmpty()) names_.insert(device.address, device.name);
  }
  emit discoveryComplete(which, hasList, addresses);
}

void WinPlatform::EndInquiry(Inquiry which) {
  // Windows has not come back from the inquiry in time: end it without a list; what it still
  // reports later is dropped.
  InquiryRun& run = Run(which);
  if (!run.running) return;
  run.running = false;
  emit discoveryComplete(which, false, {});
}

void WinPlatform::Terminate(Inquiry which) {
  // A Win32 inquiry cannot be stopped; a stopped one reports nothing, since nobody waits for it.
  InquiryRun& run = Run(which);
  run.running = false;
  run.guard.stop();
}

// ---- connection ----------------------------------------------------------------------------

int WinPlatform::Connect(const RadioInfo& radio, const QString& address,
                         const QString& serviceUuid) {
  if (conn_ == Conn::Connected) return code::kAlreadyConnected;
  if (conn_ == Conn::Connecting) return code::kBusy;
  BTH_ADDR parsed = 0;
  if (!ParseAddress(address, parsed)) return code::kInvalidAddress;
  const QUuid service(serviceUuid);
  if (service.isNull()) return code::kNoSerialService;
  HANDLE handle = nullptr;
  if (const int result = OpenRadio(radio, handle, true)) return result;
  api_->CloseRadio(handle);

  const SOCKET socket = api_->Socket(AF_BTH, SOCK_STREAM, BTHPROTO_RFCOMM);
  if (socket == INVALID_SOCKET) return CodeForSocket(api_->WsaLastError());
  socket_ = socket;
  // The instruments' link is authenticated and encrypted, as on Linux.
  const ULONG on = TRUE;
  for (const int option : {int(SO_BTH_AUTHENTICATE), int(SO_BTH_ENCRYPT)}) {
    if (api_->SetSockOpt(socket_, SOL_RFCOMM, option, reinterpret_cast<const char*>(&on),
                         sizeof on) == SOCKET_ERROR) {
      const int result = CodeForSocket(api_->WsaLastError());
      CloseSocket();
      return result;
    }
  }
  event_ = api_->NewEvent();
  if (event_ == WSA_INVALID_EVENT ||
      api_->EventSelect(socket_, event_, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) ==
          SOCKET_ERROR) {
    const int result = CodeForSocket(api_->WsaLastError());
    CloseSocket();
    return result == code::kOk ? code::kConnectFailed : result;
  }
  SOCKADDR_BTH target{};
  target.addressFamily = AF_BTH;
  target.btAddr = parsed;
  target.serviceClassId = static_cast<GUID>(service);
  target.port = 0;  // found through the service's record
  const bool at_once =
      api_->Connect(socket_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
  if (!at_once) {
    const int error = api_->WsaLastError();
    if (error != WSAEWOULDBLOCK) {
      CloseSocket();
      return CodeForSocket(error);
    }
  }

  ++attempt_;
  conn_ = Conn::Connecting;
  notifier_ = new QWinEventNotifier(event_, this);
  connect(notifier_, &QWinEventNotifier::activated, this, &WinPlatform::OnSocketEvent);
  connectTimer_.start(options_.connectTimeoutMs);
  if (at_once) {
    // The result still comes later, as it does for an attempt that takes its time.
    const unsigned attempt = attempt_;
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
          if (attempt != attempt_ || conn_ != Conn::Connecting) return;
          connectTimer_.stop();
          conn_ = Conn::Connected;
          emit connectResult(code::kOk);
        },
        Qt::QueuedConnection);
  }
  return code::kOk;
}

void WinPlatform::OnSocketEvent() {
  if (socket_ == INVALID_SOCKET) return;
  const unsigned attempt = attempt_;
  const auto gone = [&] { return attempt != attempt_ || socket_ == INVALID_SOCKET; };
  WSANETWORKEVENTS events{};
  if (api_->EnumNetworkEvents(socket_, event_, &events) == SOCKET_ERROR) {
    const int result = CodeForSocket(api_->WsaLastError());
    if (conn_ == Conn::Connecting) FailAttempt(result, true);
    if (conn_ == Conn::Connected) ConnectionLost();
    return;
  }
  if ((events.lNetworkEvents & FD_CONNECT) != 0 && conn_ == Conn::Connecting) {
    if (const int error = events.iErrorCode[FD_CONNECT_BIT]) {
      FailAttempt(CodeForSocket(error), true);
      return;
    }
    connectTimer_.stop();
    conn_ = Conn::Connected;
    emit connectResult(code::kOk);
    if (gone()) return;
  }
  if ((events.lNetworkEvents & FD_READ) != 0 && !ReadAvailable()) return;
  if (gone()) return;
  if ((events.lNetworkEvents & FD_WRITE) != 0 && conn_ == Conn::Connected &&
      FlushOutbox() != code::kOk) {
    ConnectionLost();
    return;
  }
  if ((events.lNetworkEvents & FD_CLOSE) != 0) {
    // Bytes that arrived just before the end still belong to the exchange.
    if (conn_ == Conn::Connected && !ReadAvailable()) return;
    if (gone()) return;
    if (conn_ == Conn::Connected) {
      ConnectionLost();
    } else if (conn_ == Conn::Connecting) {
      const int error = events.iErrorCode[FD_CLOSE_BIT];
      FailAttempt(error != 0 ? CodeForSocket(error) : code::kResetByDevice, true);
    }
  }
}

bool WinPlatform::ReadAvailable() {
  if (conn_ != Conn::Connected) return true;
  QByteArray chunk;
  char buffer[4096];
  int error = 0;
  for (;;) {
    const int got = api_->Recv(socket_, buffer, int(sizeof buffer));
    if (got > 0) {
      chunk.append(buffer, std::min<qsizetype>(got, qsizetype(sizeof buffer)));
      continue;
    }
    if (got == SOCKET_ERROR) error = api_->WsaLastError();
    break;  // 0: the instrument closed the link; FD_CLOSE follows
  }
  const unsigned attempt = attempt_;
  if (!chunk.isEmpty()) emit dataReceived(chunk);
  if (attempt != attempt_ || conn_ != Conn::Connected) return false;
  if (error != 0 && error != WSAEWOULDBLOCK) {
    ConnectionLost();
    return false;
  }
  return true;
}

int WinPlatform::Write(std::span<const uint8_t> bytes) {
  if (conn_ != Conn::Connected || socket_ == INVALID_SOCKET) return code::kNotConnected;
  outbox_.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  return FlushOutbox();
}

int WinPlatform::FlushOutbox() {
  while (!outbox_.isEmpty()) {
    const int size = int(std::min<qsizetype>(outbox_.size(), INT_MAX));
    const int sent = api_->Send(socket_, outbox_.constData(), size);
    if (sent == SOCKET_ERROR) {
      // A full send buffer takes the rest when FD_WRITE says it has room again.
      if (api_->WsaLastError() == WSAEWOULDBLOCK) return code::kOk;
      outbox_.clear();
      return code::kWriteFailed;
    }
    outbox_.remove(0, std::clamp(sent, 0, size));
  }
  return code::kOk;
}

void WinPlatform::FailAttempt(int result, bool deliver) {
  connectTimer_.stop();
  conn_ = Conn::Idle;
  CloseSocket();
  // The link shows a failed attempt by its number alone: a Winsock error with no counterpart on
  // Linux is shown as the failed connection it is there, not as a number of its own.
  if (result >= winbt::kWin32Base) result = code::kConnectFailed;
  if (deliver) emit connectResult(result);
}

void WinPlatform::ConnectionLost() {
  if (conn_ != Conn::Connected) return;
  conn_ = Conn::Idle;
  CloseSocket();
  emit disconnected();
}

void WinPlatform::Disconnect() {
  switch (conn_) {
    case Conn::Idle:
      return;
    case Conn::Connecting:
      // The caller gave the attempt up and waits for no result.
      FailAttempt(code::kAbortedLocally, false);
      return;
    case Conn::Connected:
      ConnectionLost();
      return;
  }
}

bool WinPlatform::IsConnected() const {
  return conn_ == Conn::Connected && socket_ != INVALID_SOCKET;
}

void WinPlatform::CloseSocket() {
  ++attempt_;
  outbox_.clear();
  if (notifier_) {
    // May run inside the notifier's own signal: disable it now, delete it once that returned.
    notifier_->setEnabled(false);
    notifier_->disconnect(this);
    notifier_->deleteLater();
    notifier_.clear();
  }
  if (socket_ != INVALID_SOCKET) api_->CloseSocket(socket_);
  socket_ = INVALID_SOCKET;
  if (event_ != WSA_INVALID_EVENT) api_->CloseEvent(event_);
  event_ = WSA_INVALID_EVENT;
}

}  // namespace vandrel
