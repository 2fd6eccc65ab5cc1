#include "link/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUtf8StringView>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "files/FileCalls.h"
#include "link/BluetoothLink.h"

namespace vandrel {

namespace {

const QString kPinKey = QStringLiteral("instrument/pin");
const QString kFolderKey = QStringLiteral("files/folder");
const QString kInstrumentsGroup = QStringLiteral("instruments");

}  // namespace

namespace {

// Whether the file at path may be given to QSettings: missing (the defaults, written on the first
// save), or a regular file small enough and of UTF-8 text. Checked on a descriptor opened without
// blocking, so that a FIFO or a device cannot hold the program.
bool ReadableSettingsFile(const QString& path) {
  const std::filesystem::path file = filecalls::PathFromText(path.toStdString());
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return !error;
  filecalls::FileDescriptor fd(filecalls::OpenForReading(file));
  if (fd.get() < 0) return false;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;  // also a folder
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (static_cast<qint64>(bytes.size()) > kMaxSettingsFileBytes) return false;
  }
  // Bytes that are not UTF-8 (a PIN typed in another encoding) would be read as U+FFFD and
  // written back so: the file is refused instead, and left as it is.
  return QUtf8StringView(bytes).isValidUtf8();
}

}  // namespace

UserSettings::UserSettings(const QString& iniPath) {
  // QSettings opens and reads the file as it is made: the file is checked first, and a file that
  // fails the check is never given to it (nothing is read or written then).
  if (ReadableSettingsFile(iniPath)) {
    settings_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    // QSettings reports a file it could not parse or open in status().
    (void)settings_->allKeys();
  }
  if (!settings_ || settings_->status() != QSettings::NoError) {
    usable_ = false;
    loadWarning_ = QStringLiteral(
                       "Файл настроек «%1» не удалось прочитать: используются настройки по "
                       "умолчанию.")
                       .arg(QDir::toNativeSeparators(QFileInfo(iniPath).absoluteFilePath()));
  }
}

std::unique_ptr<UserSettings> UserSettings::OpenDefault() {
  const QString fromEnv = qEnvironmentVariable("VANDREL_SETTINGS");
  if (!fromEnv.isEmpty()) return std::make_unique<UserSettings>(fromEnv);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<UserSettings>(folder + QStringLiteral("/Vandrel/Vandrel.ini"));
}

QString UserSettings::Pin() const {
  if (!pinOverride_.isEmpty()) return pinOverride_;
  const QString stored = usable_ ? settings_->value(kPinKey).toString() : QString();
  return IsValidPin(stored) ? stored : QString::fromLatin1(kInstrumentPin);
}

bool UserSettings::SetPin(const QString& pin) {
  if (!IsValidPin(pin)) return false;
  // The PIN chosen now replaces one given for this run; where the file cannot be used, it holds
  // for this run only.
  if (usable_) {
    settings_->setValue(kPinKey, pin);
    pinOverride_.clear();
  } else {
    pinOverride_ = pin;
  }
  return true;
}

bool UserSettings::OverridePin(const QString& pin) {
  if (!IsValidPin(pin)) return false;
  pinOverride_ = pin;
  return true;
}

QString UserSettings::DataFolder() const {
  const QString stored = usable_ ? settings_->value(kFolderKey).toString() : QString();
  if (!stored.isEmpty()) return stored;
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void UserSettings::SetDataFolder(const QString& folder) {
  if (usable_) settings_->setValue(kFolderKey, folder);
}

QList<RememberedInstrument> UserSettings::Instruments() const {
  QList<RememberedInstrument> list;
  if (!usable_) return list;
  const int count =
      std::min(settings_->beginReadArray(kInstrumentsGroup), kMaxRememberedInstruments);
  for (int i = 0; i < count; ++i) {
    settings_->setArrayIndex(i);
    RememberedInstrument item;
    const auto address = NormalizeBluetoothAddress(settings_->value("address").toString());
    if (!address) continue;  // a hand-edited entry that is not an address
    item.address = *address;
    item.name = settings_->value("name").toString();
    item.model = settings_->value("model").toString();
    item.serial = settings_->value("serial").toString();
    item.lastUsed = QDateTime::fromString(settings_->value("lastUsed").toString(), Qt::ISODate);
    item.lastUsed.setTimeSpec(Qt::UTC);
    list.append(item);
  }
  settings_->endArray();
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.lastUsed > b.lastUsed; });
  return list;
}

void UserSettings::WriteInstruments(const QList<RememberedInstrument>& instruments) {
  if (!usable_) return;
  settings_->remove(kInstrumentsGroup);
  settings_->beginWriteArray(kInstrumentsGroup, static_cast<int>(instruments.size()));
  for (int i = 0; i < instruments.size(); ++i) {
    settings_->setArrayIndex(i);
    const auto& item = instruments[i];
    settings_->setValue("address", item.address);
    settings_->setValue("name", item.name);
    settings_->setValue("model", item.model);
    settings_->setValue("serial", item.serial);
    settings_->setValue("lastUsed", item.lastUsed.toUTC().toString(Qt::ISODate));
  }
  settings_->endArray();
}

void UserSettings::Remember(const RememberedInstrument& instrument) {
  const auto address = NormalizeBluetoothAddress(instrument.address);
  if (!address) return;
  auto list = Instruments();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& item) { return item.address == *address; }),
             list.end());
  RememberedInstrument item = instrument;
  item.address = *address;
  list.prepend(item);
  if (list.size() > kMaxRememberedInstruments) list.resize(kMaxRememberedInstruments);
  WriteInstruments(list);
}

void UserSettings::Forget(const QString& address) {
  const auto normal = NormalizeBluetoothAddress(address);
  if (!normal) return;
  auto list = Instruments();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& item) { return item.address == *normal; }),
             list.end());
  WriteInstruments(list);
}

void UserSettings::ForgetAll() { WriteInstruments({}); }

QVariant UserSettings::Value(const QString& key) const {
  return usable_ ? settings_->value(key) : QVariant();
}

void UserSettings::SetValue(const QString& key, const QVariant& value) {
  if (usable_) settings_->setValue(key, value);
}

QStringList UserSettings::Keys(const QString& group) const {
  QStringList keys;
  if (!usable_ || group.isEmpty()) return keys;
  settings_->beginGroup(group);
  for (const QString& key : settings_->allKeys()) keys << group + QLatin1Char('/') + key;
  settings_->endGroup();
  keys.sort();
  return keys;
}

bool UserSettings::Sync() {
  if (!usable_) return false;
  settings_->sync();
  if (settings_->status() == QSettings::NoError) return true;
  if (saveFailureTold_) return false;
  saveFailureTold_ = true;
  if (saveFailure_) {
    saveFailure_(
        QStringLiteral("Файл настроек «%1» не удалось записать: запомненные приборы и "
                       "изменённые настройки не сохранены.")
            .arg(QDir::toNativeSeparators(QFileInfo(settings_->fileName()).absoluteFilePath())));
  }
  return false;
}

std::optional<QString> NormalizeBluetoothAddress(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
  const QString trimmed = text.trimmed();
  if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed.toUpper();
}

bool IsValidPin(const QString& pin) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
  return pattern.match(pin).hasMatch();
}

namespace {

QString LastChangeKey(const DeviceIdentity& instrument) {
  // Hex of the code page 1251 text: a model or serial may hold what a settings key cannot.
  const std::string text = instrument.Model + " " + instrument.Serial1 + "-" + instrument.Serial2;
  return QStringLiteral("instruments-changed/") +
         QString::fromLatin1(QByteArray(text.data(), static_cast<qsizetype>(text.size())).toHex());
}

}  // namespace

void UserSettings::SetLastChange(const DeviceIdentity& instrument, int64_t secondsUtc) {
  SetValue(LastChangeKey(instrument), QVariant::fromValue<qlonglong>(secondsUtc));
}

std::optional<int64_t> UserSettings::LastChange(const DeviceIdentity& instrument) const {
  bool ok = false;
  const qlonglong stored = Value(LastChangeKey(instrument)).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return stored;
}

}  // namespace vandrel
