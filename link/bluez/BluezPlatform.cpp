#include "link/bluez/BluezPlatform.h"

#include <unistd.h>

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <algorithm>
#include <utility>

#include "link/bluez/BluezCodes.h"
#include "link/bluez/PinAgent.h"
#include "link/bluez/SppProfile.h"

namespace vandrel {

using bluez::CodeForError;
namespace code = bluez::code;

namespace {

const QString kBluez = QStringLiteral("org.bluez");
const QString kAdapterIface = QStringLiteral("org.bluez.Adapter1");
const QString kDeviceIface = QStringLiteral("org.bluez.Device1");
const QString kProfileManagerIface = QStringLiteral("org.bluez.ProfileManager1");
const QString kPropertiesIface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kAgentPath = QStringLiteral("/org/vandrel/agent");
const QString kProfilePathBase = QStringLiteral("/org/vandrel/spp");

// Error names that mean "there is no BlueZ to talk to", which the user sees as no adapter.
bool NoBluez(const QString& errorName) {
  return errorName == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.NoServer") ||
         errorName == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
}

using Interfaces = QMap<QString, QVariantMap>;

// Reads the answer of ObjectManager.GetManagedObjects (a{oa{sa{sv}}}) without registering
// meta-types of our own next to Qt Bluetooth's.
QMap<QString, Interfaces> ManagedObjects(const QDBusArgument& argument) {
  QMap<QString, Interfaces> objects;
  argument.beginMap();
  while (!argument.atEnd()) {
    argument.beginMapEntry();
    QDBusObjectPath path;
    argument >> path;
    Interfaces interfaces;
    argument.beginMap();
    while (!argument.atEnd()) {
      argument.beginMapEntry();
      QString name;
      QVariantMap properties;
      argument >> name >> properties;
      interfaces.insert(name, properties);
      argument.endMapEntry();
    }
    argument.endMap();
    objects.insert(path.path(), interfaces);
    argument.endMapEntry();
  }
  argument.endMap();
  return objects;
}

// hci2 before hci10: the first adapter is the one with the lowest number.
bool AdapterOrder(const QString& a, const QString& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

int DiscoveryCode(QBluetoothDeviceDiscoveryAgent::Error error) {
  switch (error) {
    case QBluetoothDeviceDiscoveryAgent::NoError:
      return code::kOk;
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
      return code::kRadioOff;
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
    case QBluetoothDeviceDiscoveryAgent::InputOutputError:
      return code::kNoSuchRadio;
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
      return code::kNotSupported;
    case QBluetoothDeviceDiscoveryAgent::LocationServiceTurnedOffError:
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
      return code::kNotPermitted;
    case QBluetoothDeviceDiscoveryAgent::UnknownError:
      break;
  }
  return code::kServiceUnreachable;
}

}  // namespace

std::unique_ptr<BluetoothPlatform> MakeBluezPlatform(QObject* parent) {
  return std::make_unique<BluezPlatform>(BluezOptions{}, parent);
}

BluezPlatform::BluezPlatform(BluezOptions options, QObject* parent, QDBusConnection bus)
    : BluetoothPlatform(parent), options_(options), bus_(std::move(bus)) {
  for (InquiryRun* run : {&startup_, &search_}) run->guard.setSingleShot(true);
  connect(&startup_.guard, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Startup, true); });
  connect(&search_.guard, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Search, true); });
  connectTimer_.setSingleShot(true);
  connectTimer_.setTimerType(Qt::PreciseTimer);
  connect(&connectTimer_, &QTimer::timeout, this, &BluezPlatform::OnConnectTimeout);
  connect(&devicePoll_, &QTimer::timeout, this, &BluezPlatform::OnDevicePoll);
}

BluezPlatform::~BluezPlatform() {
  // No signals from here on: whoever listened may already be gone.
  blockSignals(true);
  StopAgent(startup_);
  StopAgent(search_);
  devicePoll_.stop();
  StopDeviceDiscovery();
  CloseSocket();
  ReleaseProfile();
}

QString BluezPlatform::ErrorText(int value) const { return bluez::ErrorText(value); }

// ---- radios and short calls ----------------------------------------------------------------

int BluezPlatform::ReadAdapters(bool& absent) {
  absent = false;
  adapters_.clear();
  if (!bus_.isConnected()) {
    absent = true;  // no system bus at all: a computer without Bluetooth software
    return code::kOk;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(
      kBluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
      QStringLiteral("GetManagedObjects"));
  const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    absent = NoBluez(reply.errorName());
    return absent ? code::kOk : CodeForError(bluez::Call::Query, reply.errorName(), {});
  }
  if (reply.arguments().isEmpty()) return code::kServiceUnreachable;
  const auto objects = ManagedObjects(reply.arguments().first().value<QDBusArgument>());
  QStringList paths;
  for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
    if (it.value().contains(kAdapterIface)) paths << it.key();
  }
  std::sort(paths.begin(), paths.end(), AdapterOrder);
  for (const QString& path : paths) {
    const QVariantMap& properties = objects.value(path).value(kAdapterIface);
    Adapter adapter;
    adapter.path = path;
    adapter.info.address = properties.value(QStringLiteral("Address")).toString();
    adapter.info.name =
        properties.value(QStringLiteral("Alias"), properties.value(QStringLiteral("Name")))
            .toString();
    adapter.info.poweredOn = properties.value(QStringLiteral("Powered")).toBool();
    adapters_.append(adapter);
  }
  return code::kOk;
}

int BluezPlatform::EnumRadios(QList<RadioInfo>& radios) {
  radios.clear();
  bool absent = false;
  if (const int result = ReadAdapters(absent)) return result;
  for (const Adapter& adapter : adapters_) radios.append(adapter.info);
  return code::kOk;
}

int BluezPlatform::AdapterPath(const RadioInfo& radio, QString& path) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const Adapter& adapter : adapters_) {
      if (adapter.info.address.compare(radio.address, Qt::CaseInsensitive) == 0) {
        path = adapter.path;
        return code::kOk;
      }
    }
    bool absent = false;
    if (pass == 0) {
      if (const int result = ReadAdapters(absent)) return result;
    }
  }
  return code::kNoSuchRadio;
}

int BluezPlatform::PoweredAdapter(const RadioInfo& radio, QString& path) {
  if (const int result = AdapterPath(radio, path)) return result;
  QVariant powered;
  if (const int result = ReadProperty(path, kAdapterIface, QStringLiteral("Powered"), powered))
    return result == code::kUnknownDevice ? code::kNoSuchRadio : result;
  return powered.toBool() ? code::kOk : code::kRadioOff;
}

int BluezPlatform::DevicePath(const RadioInfo& radio, const QString& address, QString& path,
                              bool needPower) {
  const QBluetoothAddress parsed(address);
  if (parsed.isNull()) return code::kInvalidAddress;
  QString adapter;
  if (const int result = needPower ? PoweredAdapter(radio, adapter) : AdapterPath(radio, adapter))
    return result;
  // BlueZ names a device object after its address: /org/bluez/hci0/dev_00_11_22_33_44_55.
  path = adapter + QStringLiteral("/dev_") + parsed.toString().replace(QLatin1Char(':'), '_');
  return code::kOk;
}

int BluezPlatform::ReadProperty(const QString& path, const QString& interface, const QString& name,
                                QVariant& value) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kBluez, path, kPropertiesIface, QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
      return code::kNoName;  // the object exists but has no such property (yet)
    return CodeForError(bluez::Call::Query, reply.errorName(), reply.errorMessage());
  }
  if (reply.arguments().isEmpty()) return code::kServiceUnreachable;
  value = reply.arguments().first().value<QDBusVariant>().variant();
  return code::kOk;
}

int BluezPlatform::Call(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, path, interface, method);
  call.setArguments(args);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, options_.callTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    return CodeForError(bluez::Call::Query, reply.errorName(), reply.errorMessage());
  return code::kOk;
}

int BluezPlatform::DeviceKnown(const QString& device, bool& known) {
  QVariant address;
  const int result = ReadProperty(device, kDeviceIface, QStringLiteral("Address"), address);
  known = result == code::kOk;
  return result == code::kNoName || result == code::kUnknownDevice ? code::kOk : result;
}

void BluezPlatform::StartDeviceDiscovery(const QString& adapter) {
  if (!discoveryAdapter_.isEmpty()) return;
  // Refused while a discovery of ours is still being stopped (an inquiry just ended); the poll
  // asks again.
  if (Call(adapter, kAdapterIface, QStringLiteral("StartDiscovery"), {}) == code::kOk)
    discoveryAdapter_ = adapter;
}

void BluezPlatform::StopDeviceDiscovery() {
  if (discoveryAdapter_.isEmpty()) return;
  // Nothing waits for the answer.
  bus_.asyncCall(QDBusMessage::createMethodCall(kBluez, std::exchange(discoveryAdapter_, {}),
                                                kAdapterIface, QStringLiteral("StopDiscovery")));
}

bool BluezPlatform::WaitForDevice(const QString& adapter, const QString& device, int ms) {
  bool known = false;
  if (DeviceKnown(device, known) != code::kOk) return false;
  if (known) return true;
  StartDeviceDiscovery(adapter);
  QEventLoop loop;
  QTimer poll;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (DeviceKnown(device, known) != code::kOk || known) loop.quit();
    if (discoveryAdapter_.isEmpty()) StartDeviceDiscovery(adapter);
  });
  connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(options_.devicePollMs);
  watchdog.start(ms);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  StopDeviceDiscovery();
  return known;
}

int BluezPlatform::GetName(const RadioInfo& radio, const QString& address, QString& name) {
  QString path;
  if (const int result = DevicePath(radio, address, path, false)) return result;
  // Read now rather than taken from the inquiry: a name that arrived after the device was first
  // reported is only here.
  QVariant value;
  if (const int result = ReadProperty(path, kDeviceIface, QStringLiteral("Name"), value))
    return result;
  name = value.toString();
  return name.isEmpty() ? code::kNoName : code::kOk;
}

int BluezPlatform::GetPaired(const RadioInfo& radio, const QString& address, bool& paired) {
  QString path;
  if (const int result = DevicePath(radio, address, path, false)) return result;
  QVariant value;
  if (const int result = ReadProperty(path, kDeviceIface, QStringLiteral("Paired"), value))
    return result == code::kNoName ? code::kUnknownDevice : result;
  paired = value.toBool();
  return code::kOk;
}

int BluezPlatform::Unpair(const RadioInfo& radio, const QString& address) {
  QString device;
  if (const int result = DevicePath(radio, address, device, false)) return result;
  QString adapter;
  if (const int result = AdapterPath(radio, adapter)) return result;
  // Removing the device is how BlueZ forgets a pairing; the next inquiry finds it again.
  return Call(adapter, kAdapterIface, QStringLiteral("RemoveDevice"),
              {QVariant::fromValue(QDBusObjectPath(device))});
}

// ---- pairing -------------------------------------------------------------------------------

int BluezPlatform::Pair(const RadioInfo& radio, const QString& address, const QString& pin) {
  QString device;
  if (const int result = DevicePath(radio, address, device, true)) return result;
  // Pair runs a local event loop: a second Pair from an event handled meanwhile must not start.
  if (pairing_) return code::kBusy;
  pairing_ = true;
  missedDevice_.clear();
  int result = code::kOk;
  QString adapter;
  if (const int found = AdapterPath(radio, adapter)) {
    result = found;
  } else if (!WaitForDevice(adapter, device, options_.connectTimeoutMs)) {
    // Not reported within the connection time-out: as a switched-off instrument's pairing.
    missedDevice_ = device;
    result = code::kDeviceUnreachable;
  } else {
    bluez::PinAgent agent(bus_, kAgentPath, device, pin);
    const QString registerError = agent.Register(options_.callTimeoutMs);
    if (!registerError.isEmpty()) {
      result = CodeForError(bluez::Call::Pair, registerError, {});
    } else {
      const QDBusMessage call =
          QDBusMessage::createMethodCall(kBluez, device, kDeviceIface, QStringLiteral("Pair"));
      QDBusPendingCallWatcher watcher(bus_.asyncCall(call, options_.pairTimeoutMs + 1000));
      QEventLoop loop;
      QTimer watchdog;
      watchdog.setSingleShot(true);
      connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
      connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
      watchdog.start(options_.pairTimeoutMs);
      if (!watcher.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
      if (!watcher.isFinished()) {
        // The instrument (or BlueZ) never answered: stop the pairing rather than wait on.
        bus_.asyncCall(QDBusMessage::createMethodCall(kBluez, device, kDeviceIface,
                                                      QStringLiteral("CancelPairing")));
        result = code::kPairingNoAnswer;
      } else if (watcher.isError()) {
        result = CodeForError(bluez::Call::Pair, watcher.error().name(), watcher.error().message());
      }
    }
  }
  pairing_ = false;
  return result;
}

// ---- inquiry -------------------------------------------------------------------------------

int BluezPlatform::Discovery(const RadioInfo& radio, Inquiry which, int seconds) {
  QString adapter;
  if (const int result = PoweredAdapter(radio, adapter)) return result;
  InquiryRun& run = Run(which);
  // A new inquiry of the same kind replaces one still running; the single completion that
  // follows reports the new one.
  StopAgent(run);

  run.agent = std::make_unique<QBluetoothDeviceDiscoveryAgent>(QBluetoothAddress(radio.address));
  if (run.agent->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
    const int result = DiscoveryCode(run.agent->error());
    run.agent.reset();
    return result;
  }
  // On BlueZ this bounds the whole inquiry, Classic included.
  run.agent->setLowEnergyDiscoveryTimeout(std::max(1, seconds) * 1000);
  QBluetoothDeviceDiscoveryAgent* agent = run.agent.get();
  connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, this,
          [this, which] { EndInquiry(which, true); });
  connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
          [this, which] { EndInquiry(which, false); });
  agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
  if (!agent->isActive()) {
    // Qt reports a failed start (adapter off, gone) at once and nothing later.
    const int result = DiscoveryCode(agent->error());
    StopAgent(run);
    return result == code::kOk ? code::kServiceUnreachable : result;
  }
  run.running = true;
  run.guard.start(std::max(1, seconds) * 1000 + options_.inquiryGraceMs);
  return code::kOk;
}

void BluezPlatform::EndInquiry(Inquiry which, bool hasList) {
  InquiryRun& run = Run(which);
  if (!run.running) return;
  QStringList addresses;
  if (hasList && run.agent) {
    for (const QBluetoothDeviceInfo& info : run.agent->discoveredDevices()) {
      const QString address = info.address().toString();
      if (!addresses.contains(address)) addresses << address;
    }
  }
  StopAgent(run);
  emit discoveryComplete(which, hasList, addresses);
}

void BluezPlatform::StopAgent(InquiryRun& run) {
  run.running = false;
  run.guard.stop();
  if (!run.agent) return;
  run.agent->disconnect(this);
  if (run.agent->isActive()) run.agent->stop();
  // This may run inside one of the agent's own signals: delete it once that has returned.
  run.agent.release()->deleteLater();
}

void BluezPlatform::Terminate(Inquiry which) {
  // A stopped inquiry reports nothing: whoever stopped it no longer waits for it.
  StopAgent(Run(which));
}

// ---- connection ----------------------------------------------------------------------------

int BluezPlatform::Connect(const RadioInfo& radio, const QString& address,
                           const QString& serviceUuid) {
  if (conn_ == Conn::Connected) return code::kAlreadyConnected;
  if (conn_ == Conn::Connecting) return code::kBusy;
  QString device;
  if (const int result = DevicePath(radio, address, device, true)) return result;
  QString adapter;
  if (const int result = AdapterPath(radio, adapter)) return result;
  bool known = false;
  if (const int result = DeviceKnown(device, known)) return result;
  const bool missed = std::exchange(missedDevice_, {}) == device;

  ++attempt_;
  devicePath_ = device;
  serviceUuid_ = serviceUuid.toLower();
  conn_ = Conn::Connecting;
  if (!known) {
    // The attempt runs while BlueZ searches; it connects once the device is reported, and the
    // time-out ends it as any attempt the instrument did not answer.
    awaitedDevice_ = device;
    if (!missed) {
      StartDeviceDiscovery(adapter);
      devicePoll_.start(options_.devicePollMs);
    }
    connectTimer_.start(missed ? 0 : options_.connectTimeoutMs);
    return code::kOk;
  }
  if (const int result = StartConnection(device)) {
    conn_ = Conn::Idle;
    return result;
  }
  connectTimer_.start(options_.connectTimeoutMs);
  return code::kOk;
}

void BluezPlatform::OnDevicePoll() {
  if (conn_ != Conn::Connecting || awaitedDevice_.isEmpty()) {
    devicePoll_.stop();
    return;
  }
  bool known = false;
  if (DeviceKnown(awaitedDevice_, known) != code::kOk || !known) {
    // A device object lives under its adapter's: /org/bluez/hci0/dev_...
    if (discoveryAdapter_.isEmpty())
      StartDeviceDiscovery(awaitedDevice_.section(QLatin1Char('/'), 0, -2));
    return;
  }
  devicePoll_.stop();
  StopDeviceDiscovery();
  // The time-out started with the attempt keeps running: the whole attempt has its one bound.
  if (const int result = StartConnection(std::exchange(awaitedDevice_, {})))
    FailAttempt(result, true);
}

int BluezPlatform::StartConnection(const QString& device) {
  profilePath_ = kProfilePathBase + QString::number(attempt_);
  profile_ = std::make_unique<bluez::SppProfile>();
  profile_->Expect(device);
  connect(profile_.get(), &bluez::SppProfile::connected, this, &BluezPlatform::OnSocket);
  connect(profile_.get(), &bluez::SppProfile::disconnectRequested, this,
          &BluezPlatform::OnDisconnectRequested);
  if (!bus_.registerObject(profilePath_, profile_.get(), QDBusConnection::ExportAllSlots)) {
    profile_.reset();
    profilePath_.clear();
    return code::kBusy;
  }
  QVariantMap options;
  options.insert(QStringLiteral("Name"), QStringLiteral("Vandrel serial port"));
  options.insert(QStringLiteral("Role"), QStringLiteral("client"));
  // The instruments' link is authenticated and encrypted (BlueZ's medium security level).
  options.insert(QStringLiteral("RequireAuthentication"), true);
  options.insert(QStringLiteral("RequireAuthorization"), false);
  options.insert(QStringLiteral("AutoConnect"), false);
  QDBusMessage registration =
      QDBusMessage::createMethodCall(kBluez, QStringLiteral("/org/bluez"), kProfileManagerIface,
                                     QStringLiteral("RegisterProfile"));
  registration << QVariant::fromValue(QDBusObjectPath(profilePath_)) << serviceUuid_ << options;
  const QDBusMessage registered = bus_.call(registration, QDBus::Block, options_.callTimeoutMs);
  if (registered.type() == QDBusMessage::ErrorMessage) {
    bus_.unregisterObject(profilePath_);
    profile_.reset();
    profilePath_.clear();
    return CodeForError(bluez::Call::Connect, registered.errorName(), registered.errorMessage());
  }

  QDBusMessage call = QDBusMessage::createMethodCall(kBluez, device, kDeviceIface,
                                                     QStringLiteral("ConnectProfile"));
  call << serviceUuid_;
  // Our own timer decides the time-out; D-Bus must not give up first.
  connectCall_ =
      new QDBusPendingCallWatcher(bus_.asyncCall(call, options_.connectTimeoutMs + 10000), this);
  connect(connectCall_, &QDBusPendingCallWatcher::finished, this, &BluezPlatform::OnConnectReply);
  return code::kOk;
}

void BluezPlatform::OnConnectReply(QDBusPendingCallWatcher* watcher) {
  watcher->deleteLater();
  if (watcher != connectCall_ || conn_ != Conn::Connecting) return;
  connectCall_.clear();
  // BlueZ answers after it has handed us the socket, so success is already known from
  // NewConnection; a success without it leaves the timer to decide.
  if (!watcher->isError()) return;
  FailAttempt(
      CodeForError(bluez::Call::Connect, watcher->error().name(), watcher->error().message()),
      true);
}

void BluezPlatform::OnConnectTimeout() {
  if (conn_ != Conn::Connecting) return;
  FailAttempt(code::kTimedOut, true);
}

void BluezPlatform::FailAttempt(int result, bool deliverNow) {
  connectTimer_.stop();
  devicePoll_.stop();
  awaitedDevice_.clear();
  StopDeviceDiscovery();
  if (connectCall_) connectCall_->deleteLater();
  connectCall_.clear();
  conn_ = Conn::Idle;
  // Unregistering the profile makes BlueZ abandon a connection it is still making.
  ReleaseProfile();
  if (deliverNow) emit connectResult(result);
}

void BluezPlatform::OnSocket(int fd) {
  if (conn_ != Conn::Connecting) {
    ::close(fd);
    return;
  }
  auto socket = std::make_unique<QLocalSocket>();
  if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
    ::close(fd);
    const unsigned attempt = attempt_;
    FailAttempt(code::kConnectFailed, false);
    QMetaObject::invokeMethod(
        this,
        [this, attempt] {
          if (attempt == attempt_) emit connectResult(code::kConnectFailed);
        },
        Qt::QueuedConnection);
    return;
  }
  connectTimer_.stop();
  socket_ = std::move(socket);
  conn_ = Conn::Connected;
  connect(socket_.get(), &QLocalSocket::readyRead, this, [this] {
    if (socket_) emit dataReceived(socket_->readAll());
  });
  connect(socket_.get(), &QLocalSocket::disconnected, this, &BluezPlatform::OnSocketClosed);
  connect(socket_.get(), &QLocalSocket::errorOccurred, this, [this] {
    if (socket_ && socket_->state() != QLocalSocket::ConnectedState) OnSocketClosed();
  });
  // We are inside BlueZ's NewConnection call: the link learns of the connection once that has
  // been answered, so nothing it does (a modal message) can hold BlueZ's call up.
  const unsigned attempt = attempt_;
  QMetaObject::invokeMethod(
      this,
      [this, attempt] {
        if (attempt == attempt_ && conn_ == Conn::Connected) emit connectResult(code::kOk);
      },
      Qt::QueuedConnection);
}

void BluezPlatform::OnSocketClosed() {
  if (conn_ != Conn::Connected) return;
  // Bytes that arrived just before the end still belong to the exchange.
  if (socket_ && socket_->bytesAvailable() > 0) emit dataReceived(socket_->readAll());
  conn_ = Conn::Idle;
  CloseSocket();
  ReleaseProfile();
  emit disconnected();
}

void BluezPlatform::OnDisconnectRequested() {
  if (conn_ != Conn::Connected) return;
  conn_ = Conn::Idle;
  CloseSocket();
  ReleaseProfile();
  // Inside BlueZ's RequestDisconnection call: report once it has been answered.
  QMetaObject::invokeMethod(
      this, [this] { emit disconnected(); }, Qt::QueuedConnection);
}

void BluezPlatform::CloseSocket() {
  if (!socket_) return;
  socket_->disconnect(this);
  socket_->abort();
  // May run inside one of the socket's own signals. Owned by the platform until then, so that
  // it goes with the platform if no event loop runs again.
  QObject* socket = socket_.release();
  socket->setParent(this);
  socket->deleteLater();
}

void BluezPlatform::ReleaseProfile() {
  if (!profile_) return;
  profile_->ExpectNothing();
  QDBusMessage call =
      QDBusMessage::createMethodCall(kBluez, QStringLiteral("/org/bluez"), kProfileManagerIface,
                                     QStringLiteral("UnregisterProfile"));
  call << QVariant::fromValue(QDBusObjectPath(profilePath_));
  // BlueZ closes its own copy of the socket when the profile goes; nothing needs the answer.
  bus_.asyncCall(call);
  bus_.unregisterObject(profilePath_);
  profile_->disconnect(this);
  QObject* profile = profile_.release();
  profile->setParent(this);
  profile->deleteLater();
  profilePath_.clear();
}

int BluezPlatform::Write(std::span<const uint8_t> bytes) {
  if (conn_ != Conn::Connected || !socket_ || socket_->state() != QLocalSocket::ConnectedState)
    return code::kNotConnected;
  const qint64 size = static_cast<qint64>(bytes.size());
  if (socket_->write(reinterpret_cast<const char*>(bytes.data()), size) != size)
    return code::kWriteFailed;
  socket_->flush();
  return code::kOk;
}

void BluezPlatform::Disconnect() {
  switch (conn_) {
    case Conn::Idle:
      return;
    case Conn::Connecting:
      // The caller gave the attempt up and waits for no result.
      FailAttempt(code::kAbortedLocally, false);
      return;
    case Conn::Connected:
      conn_ = Conn::Idle;
      CloseSocket();
      ReleaseProfile();
      emit disconnected();
      return;
  }
}

bool BluezPlatform::IsConnected() const {
  return conn_ == Conn::Connected && socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

}  // namespace vandrel
