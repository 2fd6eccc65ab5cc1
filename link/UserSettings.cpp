#include "link/UserSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "link/BluetoothLink.h"

namespace vandrel {

namespace {

const QString kPinKey = QStringLiteral("instrument/pin");
const QString kFolderKey = QStringLiteral("files/folder");
const QString kInstrumentsGroup = QStringLiteral("instruments");

}  // namespace

UserSettings::UserSettings(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
  // QSettings reads lazily and reports a file it could not parse or open in status().
  (void)settings_->allKeys();
  if (settings_->status() != QSettings::NoError) {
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
  const int count = settings_->beginReadArray(kInstrumentsGroup);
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

void UserSettings::Sync() {
  if (usable_) settings_->sync();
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

}  // namespace vandrel
