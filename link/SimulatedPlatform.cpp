/*
 * Simulates a Bluetooth radio with a list of owned devices and a single client connection, driven
 * by four single-shot timers. Each inquiry ends on its own timer and reports the visible device
 * addresses. Connect moves the state from Idle to Connecting, and the connect timer decides the
 * result. Write feeds the target device's emulator and queues its reply chunks, which the delivery
 * timer hands out one per tick. target_ points into devices_ and is cleared whenever the
 * connection ends. The call log and the PIN list record what the link asked for.
 */
#include "link/SimulatedPlatform.h"

#include <QMetaObject>

#include "link/BluetoothLink.h"
#include "sim/EmulatorMemory.h"

namespace vandrel {
namespace {

// Builds an emulator for the given model and command-set choice over a demonstration memory made
// by sim::MakeMemory from the seed.
std::unique_ptr<sim::InstrumentEmulator> MakeInstrument(sim::Model model, bool legacy,
                                                        uint32_t seed) {
  sim::EmulatorOptions options;
  options.model = model;
  options.legacy = legacy;
  return std::make_unique<sim::InstrumentEmulator>(options,
                                                   sim::MakeMemory(model, sim::Fill::Demo, seed));
}

QString Named(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A function-local static initialised on first use: the one radio the simulation has. CheckRadio
// compares a caller's radio to it by address only.
const RadioInfo& SimulatedPlatform::Radio() {
  static const RadioInfo radio{QStringLiteral("Simulated radio"),
                               QStringLiteral("00:1A:7D:DA:71:00"), true};
  return radio;
}

SimulatedPlatform::SimulatedPlatform(Options options, QObject* parent)
    : BluetoothPlatform(parent), options_(options) {
  // With all four timers single shot, each start yields at most one event, and a repeat has to be
  // started explicitly.
  for (QTimer* timer : {&startupInquiry_, &searchInquiry_, &connectTimer_, &deliveryTimer_})
    timer->setSingleShot(true);
  connect(&startupInquiry_, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Startup); });
  connect(&searchInquiry_, &QTimer::timeout, this, [this] { EndInquiry(Inquiry::Search); });
  connect(&connectTimer_, &QTimer::timeout, this, &SimulatedPlatform::OnConnectTimer);
  connect(&deliveryTimer_, &QTimer::timeout, this, &SimulatedPlatform::DeliverNext);
}

SimulatedPlatform::~SimulatedPlatform() = default;

void SimulatedPlatform::AddDemoDevices(uint32_t seed) {
  AddDevice(QStringLiteral("00:11:22:33:44:01"), Named(sim::BluetoothName(sim::Model::Mx41)),
            MakeInstrument(sim::Model::Mx41, false, seed), true);
  AddDevice(QStringLiteral("00:11:22:33:44:02"), Named(sim::BluetoothName(sim::Model::Tg50_1)),
            MakeInstrument(sim::Model::Tg50_1, false, seed + 1), false);
  AddDevice(QStringLiteral("00:11:22:33:44:03"), Named(sim::BluetoothName(sim::Model::Tg50)),
            MakeInstrument(sim::Model::Tg50, true, seed + 2), true);
  AddDevice(QStringLiteral("00:11:22:33:44:04"), QStringLiteral("Headset BT-200"), nullptr, true);
}

// Devices are held by unique_ptr in a vector, so the returned reference and target_ stay valid as
// more devices are added.
SimulatedDevice& SimulatedPlatform::AddDevice(const QString& address, const QString& name,
                                              std::unique_ptr<sim::InstrumentEmulator> emulator,
                                              bool paired) {
  auto device = std::make_unique<Device>();
  device->address = address;
  device->name = name;
  device->paired = paired;
  device->emulator = std::move(emulator);
  devices_.push_back(std::move(device));
  return *devices_.back();
}

SimulatedDevice* SimulatedPlatform::FindDevice(const QString& address) {
  for (auto& device : devices_)
    if (device->address == address) return device.get();
  return nullptr;
}

sim::InstrumentEmulator* SimulatedPlatform::Emulator(const QString& address) {
  Device* device = FindDevice(address);
  return device ? device->emulator.get() : nullptr;
}

QString SimulatedPlatform::ConnectedAddress() const {
  // An attempt still being made counts too, so the address is known from Connect onwards. An
  // attempt at an unknown address has no target and gives an empty string.
  return conn_ != Conn::Idle && target_ ? target_->address : QString();
}

int SimulatedPlatform::CheckRadio(const RadioInfo& radio) const {
  // A missing adapter or a different address gives kNoSuchRadio before power is checked; 0 means
  // the radio can be used.
  if (!options_.adapterPresent || radio.address != Radio().address) return simcode::kNoSuchRadio;
  if (!options_.adapterPoweredOn) return simcode::kRadioOff;
  return 0;
}

int SimulatedPlatform::EnumRadios(QList<RadioInfo>& radios) {
  calls_ << QStringLiteral("EnumRadios");
  radios.clear();
  if (options_.enumFails) return simcode::kEnumFailed;
  if (options_.adapterPresent) {
    RadioInfo radio = Radio();
    // The copy carries the current power option, while Radio() itself always reports the radio as
    // powered on.
    radio.poweredOn = options_.adapterPoweredOn;
    radios.append(radio);
  }
  return 0;
}

int SimulatedPlatform::Discovery(const RadioInfo& radio, Inquiry which, int /*seconds*/) {
  calls_ << QStringLiteral("Discovery");
  if (const int code = CheckRadio(radio)) return code;
  QTimer& timer = which == Inquiry::Startup ? startupInquiry_ : searchInquiry_;
  // A second inquiry of the same kind while one is running gets kBusy. Startup and search
  // inquiries use separate timers and may overlap. The requested seconds are ignored in favour of
  // the short durations in the options.
  if (timer.isActive()) return simcode::kBusy;
  timer.start(which == Inquiry::Startup ? options_.startupInquiryMs : options_.searchInquiryMs);
  return 0;
}

void SimulatedPlatform::Terminate(Inquiry which) {
  calls_ << QStringLiteral("Terminate");
  // A stopped inquiry reports nothing: whoever stopped it no longer waits for it.
  (which == Inquiry::Startup ? startupInquiry_ : searchInquiry_).stop();
}

void SimulatedPlatform::EndInquiry(Inquiry which) {
  if (options_.inquiryNoList) {
    emit discoveryComplete(which, false, {});
    return;
  }
  QStringList addresses;
  // Hidden devices are left out of the list but still accept Connect, which looks devices up by
  // address only.
  for (const auto& device : devices_)
    if (!device->hidden) addresses << device->address;
  emit discoveryComplete(which, true, addresses);
}

int SimulatedPlatform::GetName(const RadioInfo& radio, const QString& address, QString& name) {
  calls_ << QStringLiteral("GetName ") + address;
  if (const int code = CheckRadio(radio)) return code;
  const Device* device = FindDevice(address);
  if (!device) return simcode::kNoDevice;
  if (device->nameFails) return simcode::kNameFailed;
  name = device->name;
  return 0;
}

int SimulatedPlatform::GetPaired(const RadioInfo& radio, const QString& address, bool& paired) {
  calls_ << QStringLiteral("GetPaired ") + address;
  if (const int code = CheckRadio(radio)) return code;
  const Device* device = FindDevice(address);
  if (!device) return simcode::kNoDevice;
  paired = device->paired;
  return 0;
}

int SimulatedPlatform::Pair(const RadioInfo& radio, const QString& address, const QString& pin) {
  calls_ << QStringLiteral("Pair ") + address;
  // The PIN is logged before any check, so PinsTried also shows attempts that failed on the radio
  // or the address.
  pins_ << pin;
  if (const int code = CheckRadio(radio)) return code;
  Device* device = FindDevice(address);
  if (!device) return simcode::kNoDevice;
  // An instrument pairs with its own PIN only; other devices accept none.
  const QString expected =
      device->pin.isEmpty() ? QString::fromLatin1(kInstrumentPin) : device->pin;
  // For example, an instrument with an empty pin accepts only kInstrumentPin, and a device without
  // an emulator is refused whatever PIN is given.
  if (!device->emulator || pin != expected) return simcode::kPinRejected;
  device->paired = true;
  return 0;
}

int SimulatedPlatform::Unpair(const RadioInfo& radio, const QString& address) {
  calls_ << QStringLiteral("Unpair ") + address;
  if (const int code = CheckRadio(radio)) return code;
  Device* device = FindDevice(address);
  if (!device) return simcode::kNoDevice;
  if (!device->paired) return simcode::kNotPaired;
  device->paired = false;
  return 0;
}

int SimulatedPlatform::Connect(const RadioInfo& radio, const QString& address,
                               const QString& serviceUuid) {
  calls_ << QStringLiteral("Connect ") + address;
  if (const int code = CheckRadio(radio)) return code;
  // Only one connection exists at a time: while the state is Connecting or Connected, another
  // Connect gets kBusy. Only the serial-port service UUID is accepted, compared
  // case-insensitively.
  if (conn_ != Conn::Idle) return simcode::kBusy;
  if (serviceUuid.compare(QString::fromLatin1(kSerialPortServiceUuid), Qt::CaseInsensitive) != 0)
    return simcode::kConnectionRefused;
  Device* device = FindDevice(address);
  // target_ is set even when it is null, so that OnConnectTimer can tell an unknown address from a
  // known device.
  target_ = device;
  conn_ = Conn::Connecting;
  if (!device) {
    // Nothing in range answers the page: the attempt runs into the connect time-out, as a real
    // radio's does for a switched-off or remote instrument.
    connectTimer_.start(options_.connectTimeoutMs);
    return 0;
  }
  switch (device->onConnect) {
    case Device::OnConnect::Accept:
    case Device::OnConnect::Refuse:
      // Accept and Refuse both wait connectDelayMs. The outcome is decided when the timer fires,
      // not here, so Connect returns 0 in every case that gets this far.
      connectTimer_.start(options_.connectDelayMs);
      break;
    case Device::OnConnect::TimeOut:
      connectTimer_.start(options_.connectTimeoutMs);
      break;
    case Device::OnConnect::Ignore:
      // Ignore starts no timer, so the state stays Connecting until Disconnect, and every later
      // Connect gets kBusy.
      break;
  }
  return 0;
}

void SimulatedPlatform::OnConnectTimer() {
  if (conn_ != Conn::Connecting) return;
  if (!target_) {
    conn_ = Conn::Idle;
    emit connectResult(kConnectTimedOut);
    return;
  }
  int code = 0;
  switch (target_->onConnect) {
    case Device::OnConnect::Accept:
      // The connection is authenticated: a device that was never paired refuses it.
      code = target_->paired ? 0 : simcode::kAuthFailed;
      break;
    case Device::OnConnect::TimeOut:
      code = kConnectTimedOut;
      break;
    case Device::OnConnect::Refuse:
      code = target_->refuseCode;
      break;
    case Device::OnConnect::Ignore:
      return;
  }
  if (code == 0) {
    conn_ = Conn::Connected;
  } else {
    // A failure clears target_, so ConnectedAddress is already empty when connectResult is
    // emitted.
    conn_ = Conn::Idle;
    target_ = nullptr;
  }
  emit connectResult(code);
}

int SimulatedPlatform::Write(std::span<const uint8_t> bytes) {
  // The counter is incremented before any check, so WritesMade includes writes that then fail.
  ++writes_;
  if (conn_ != Conn::Connected || !target_) return simcode::kNotConnected;
  if (options_.writeFails) return simcode::kWriteFailed;
  sim::InstrumentEmulator* emulator = target_->emulator.get();
  if (!emulator) return 0;
  const auto repliesBefore = static_cast<int>(emulator->RepliesSent());
  // With silentAfterReplies set to 2, for example, once two replies have gone out any further
  // bytes are accepted but never reach the emulator, so they get no answer.
  if (target_->silentAfterReplies >= 0 && repliesBefore >= target_->silentAfterReplies) return 0;

  for (const auto& chunk : emulator->Receive(bytes))
    pending_.push_back({QByteArray(reinterpret_cast<const char*>(chunk.data()),
                                   static_cast<qsizetype>(chunk.size())),
                        false});
  const auto repliesAfter = static_cast<int>(emulator->RepliesSent());
  // dropAfterReplies is checked after the emulator has answered. The close marker is therefore
  // queued behind the reply that reaches the count, and the link drops just after that reply is
  // delivered.
  if (target_->dropAfterReplies >= 0 && repliesAfter >= target_->dropAfterReplies)
    pending_.push_back({{}, true});
  // Replies go out from the event loop: the caller's send returns before its reply arrives.
  if (!pending_.empty() && !deliveryTimer_.isActive()) deliveryTimer_.start(ReplyLatencyMs());
  return 0;
}

int SimulatedPlatform::ReplyLatencyMs() const {
  // The instrument's own latency, when it has one, wins over the radio's.
  const int own = target_ && target_->emulator ? target_->emulator->Options().faults.latencyMs : 0;
  return own > 0 ? own : options_.replyLatencyMs;
}

void SimulatedPlatform::DeliverNext() {
  // Nothing is delivered unless the connection is up, so a late tick after Disconnect or Drop does
  // nothing.
  if (pending_.empty() || conn_ != Conn::Connected) return;
  const Pending next = pending_.front();
  pending_.pop_front();
  if (next.drop) {
    Drop();
    return;
  }
  // The next tick is scheduled before emitting, so a receiver that writes again from the signal
  // finds the timer running and does not start it a second time.
  if (!pending_.empty()) deliveryTimer_.start(ReplyLatencyMs());
  emit dataReceived(next.chunk);
}

void SimulatedPlatform::Drop() {
  // This is the device's own close: the state and the queue are cleared, and disconnected is
  // emitted at once from within the delivery tick.
  conn_ = Conn::Idle;
  target_ = nullptr;
  pending_.clear();
  deliveryTimer_.stop();
  emit disconnected();
}

void SimulatedPlatform::Disconnect() {
  calls_ << QStringLiteral("Disconnect");
  // Only an established connection reports disconnected. Cancelling an attempt still being made is
  // silent, with no connectResult either, because the connect timer is stopped.
  const bool wasUp = conn_ == Conn::Connected;
  conn_ = Conn::Idle;
  target_ = nullptr;
  connectTimer_.stop();
  deliveryTimer_.stop();
  pending_.clear();
  // Reported from the event loop, after the caller has finished closing.
  if (wasUp)
    QMetaObject::invokeMethod(this, &SimulatedPlatform::disconnected, Qt::QueuedConnection);
}

bool SimulatedPlatform::IsConnected() const { return conn_ == Conn::Connected; }

QString SimulatedPlatform::ErrorText(int code) const {
  // Maps each simcode value and kConnectTimedOut to a Russian message. A code of 0 gives an empty
  // string, and any other code gives a generic message carrying its number.
  switch (code) {
    case 0:
      return QString();
    case simcode::kNoSuchRadio:
      return QStringLiteral("Bluetooth адаптер не найден.");
    case simcode::kRadioOff:
      return QStringLiteral("Bluetooth адаптер выключен.");
    case simcode::kEnumFailed:
      return QStringLiteral("Служба Bluetooth недоступна.");
    case simcode::kNoDevice:
      return QStringLiteral("Прибор не отвечает: он выключен или находится вне зоны действия.");
    case simcode::kNameFailed:
      return QStringLiteral("Устройство не сообщило своё имя.");
    case simcode::kPinRejected:
      return QStringLiteral("Сопряжение отклонено: неверный PIN-код.");
    case simcode::kNotPaired:
      return QStringLiteral("Устройство не сопряжено.");
    case simcode::kAuthFailed:
      return QStringLiteral("Ошибка аутентификации: устройство не сопряжено.");
    case simcode::kConnectionRefused:
      return QStringLiteral("Устройство отклонило подключение.");
    case simcode::kBusy:
      return QStringLiteral("Операция уже выполняется.");
    case simcode::kNotConnected:
      return QStringLiteral("Нет подключения к устройству.");
    case simcode::kWriteFailed:
      return QStringLiteral("Ошибка передачи данных.");
    case kConnectTimedOut:
      return QStringLiteral("Устройство не отвечает.");
    default:
      return QStringLiteral("Ошибка Bluetooth. №: %1").arg(code);
  }
}

}  // namespace vandrel
