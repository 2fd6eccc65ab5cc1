/*
 * Keeps the user's choices in an INI file through QSettings: the instrument PIN, the data folder,
 * remembered Bluetooth instruments, laboratory details, per-instrument calibration, remembered
 * protocol headers and each instrument's last change time. The file is checked before QSettings
 * sees it. When the check fails, usable_ is false: getters return defaults and setters store
 * nothing, except that a PIN is held for the current run. Lists are read whole, changed in memory
 * and rewritten whole. Sync flushes the file and reports a failed write to the callback once.
 */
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
#include <tuple>

#include "data/Cp1251.h"
#include "files/FileCalls.h"
#include "link/BluetoothLink.h"

namespace vandrel {

namespace {

const QString kPinKey = QStringLiteral("instrument/pin");
const QString kFolderKey = QStringLiteral("files/folder");
const QString kInstrumentsGroup = QStringLiteral("instruments");
const QString kLaboratoryName = QStringLiteral("laboratory/name");
const QString kLaboratoryAddress = QStringLiteral("laboratory/address");
const QString kLaboratoryAccreditation = QStringLiteral("laboratory/accreditation");
const QString kCalibrationGroup = QStringLiteral("calibration");
const QString kHeadersGroup = QStringLiteral("protocol-headers");
// This bounds the length of the model and the serial that become part of a calibration group name.
constexpr qsizetype kMaxKeyPartLength = 64;

// calibration/<MODEL>_<SERIAL>: the group of one instrument's calibration.
QString CalibrationGroup(const InstrumentKey& instrument) {
  // For example, model A1 and serial 12-34 give calibration/A1_12-34. Calibrations splits this
  // name back at the first underscore.
  return kCalibrationGroup + QLatin1Char('/') + instrument.model + QLatin1Char('_') +
         instrument.serial;
}

// Customer and site as they are compared: blanks collapsed, case ignored.
bool SameText(const QString& a, const QString& b) {
  // For example, "  North  Site" and "north site" count as the same.
  return QString::compare(a.simplified(), b.simplified(), Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace {

// Whether the file at path may be given to QSettings: missing (the defaults, written on the first
// save), or a regular file small enough and of UTF-8 text. Checked on a descriptor opened without
// blocking, so that a FIFO or a device cannot hold the program.
bool ReadableSettingsFile(const QString& path) {
  const std::filesystem::path file = filecalls::PathFromText(path.toStdString());
  std::error_code error;
  // A missing file passes the check, but an error while testing whether the file exists refuses
  // it.
  if (!std::filesystem::exists(file, error)) return !error;
  filecalls::FileDescriptor fd(filecalls::OpenForReading(file));
  if (fd.get() < 0) return false;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;  // also a folder
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    // Reading stops as soon as the limit is passed, so an oversized file is never held in memory
    // whole.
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
  // When usable_ is false, settings_ may be null. Every member checks usable_ before it touches
  // settings_.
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
  // A file named by the environment variable takes precedence over the per-user config location.
  if (!fromEnv.isEmpty()) return std::make_unique<UserSettings>(fromEnv);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::make_unique<UserSettings>(folder + QStringLiteral("/Vandrel/Vandrel.ini"));
}

QString UserSettings::Pin() const {
  if (!pinOverride_.isEmpty()) return pinOverride_;
  const QString stored = usable_ ? settings_->value(kPinKey).toString() : QString();
  // An override for this run wins. Otherwise a stored PIN is used only if it is four digits, and
  // kInstrumentPin is used if it is not.
  return IsValidPin(stored) ? stored : QString::fromLatin1(kInstrumentPin);
}

bool UserSettings::SetPin(const QString& pin) {
  if (!IsValidPin(pin)) return false;
  // The PIN chosen now replaces one given for this run; where the file cannot be used, it holds
  // for this run only.
  if (usable_) {
    settings_->setValue(kPinKey, pin);
    // Clearing the override makes the PIN just saved the one that Pin returns.
    pinOverride_.clear();
  } else {
    pinOverride_ = pin;
  }
  return true;
}

bool UserSettings::OverridePin(const QString& pin) {
  if (!IsValidPin(pin)) return false;
  // This PIN lasts for this run only; the file is not touched.
  pinOverride_ = pin;
  return true;
}

QString UserSettings::DataFolder() const {
  const QString stored = usable_ ? settings_->value(kFolderKey).toString() : QString();
  // If no folder is stored, or the stored folder is empty, the user's documents folder is used.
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
    // WriteInstruments stores the time as UTC text, so it is read back as UTC.
    item.lastUsed.setTimeSpec(Qt::UTC);
    list.append(item);
  }
  settings_->endArray();
  // The most recently used instrument comes first. The sort is stable, so entries with equal times
  // keep their file order.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.lastUsed > b.lastUsed; });
  return list;
}

void UserSettings::WriteInstruments(const QList<RememberedInstrument>& instruments) {
  if (!usable_) return;
  // The whole group is removed first so that entries beyond the new size are not left in the file.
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
  // Instruments returns upper-case addresses, so an earlier entry for the same address, in any
  // letter case, is dropped before the new one goes to the front.
  auto list = Instruments();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& item) { return item.address == *address; }),
             list.end());
  RememberedInstrument item = instrument;
  item.address = *address;
  list.prepend(item);
  // The list is cut from the end, which drops the least recently used entries.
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

// Writing an empty list clears the stored array.
void UserSettings::ForgetAll() { WriteInstruments({}); }

QString LaboratoryInfo::HeaderText() const {
  QStringList lines;
  for (const QString& field : {name, address, accreditation})
    if (!field.trimmed().isEmpty()) lines.append(field.trimmed());
  return lines.join(QLatin1Char('\n'));
}

QString UserSettings::Text(const QString& key) const {
  // An INI value typed by hand with commas and no quotes reads as a list of texts.
  const QVariant value = Value(key);
  // For example, an address typed as 1 Main St, Room 2 is read as two texts and joined back with
  // ", ".
  if (value.typeId() == QMetaType::QStringList)
    return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

LaboratoryInfo UserSettings::Laboratory() const {
  return {Text(kLaboratoryName), Text(kLaboratoryAddress), Text(kLaboratoryAccreditation)};
}

void UserSettings::SetLaboratory(const LaboratoryInfo& laboratory) {
  SetValue(kLaboratoryName, laboratory.name.trimmed());
  SetValue(kLaboratoryAddress, laboratory.address.trimmed());
  SetValue(kLaboratoryAccreditation, laboratory.accreditation.trimmed());
}

Calibration UserSettings::CalibrationOf(const InstrumentKey& instrument) const {
  // An invalid key cannot form a group name, so an empty Calibration is returned.
  if (!IsValidInstrumentKey(instrument)) return {};
  const QString group = CalibrationGroup(instrument);
  return {Text(group + QStringLiteral("/certificate")),
          Text(group + QStringLiteral("/validUntil"))};
}

bool UserSettings::SetCalibration(const InstrumentKey& instrument, const Calibration& calibration) {
  const QString certificate = calibration.certificate.trimmed();
  const QString validUntil = calibration.validUntil.trimmed();
  // The call is refused for an invalid key, for a certificate longer than
  // kMaxRememberedFieldLength, or for a validity that is not empty and is not a DD.MM.YYYY day.
  if (!IsValidInstrumentKey(instrument) || certificate.size() > kMaxRememberedFieldLength ||
      (!validUntil.isEmpty() && !ParseDayDate(validUntil)))
    return false;
  // Valid input is accepted even when the file cannot store it.
  if (!usable_) return true;
  const QString group = CalibrationGroup(instrument);
  // Clearing both fields removes the group, so the instrument drops out of Calibrations.
  if (certificate.isEmpty() && validUntil.isEmpty()) {
    settings_->remove(group);
    return true;
  }
  settings_->setValue(group + QStringLiteral("/certificate"), certificate);
  settings_->setValue(group + QStringLiteral("/validUntil"), validUntil);
  return true;
}

QList<CalibratedInstrument> UserSettings::Calibrations() const {
  QList<CalibratedInstrument> list;
  if (!usable_) return list;
  settings_->beginGroup(kCalibrationGroup);
  const QStringList groups = settings_->childGroups();
  settings_->endGroup();
  for (const QString& group : groups) {
    // The model cannot contain an underscore but the serial may. For example, X2_12_5 gives model
    // X2 and serial 12_5.
    const qsizetype split = group.indexOf(QLatin1Char('_'));
    if (split <= 0) continue;  // a hand-edited entry that names no model
    const InstrumentKey instrument{group.left(split), group.mid(split + 1)};
    if (!IsValidInstrumentKey(instrument)) continue;
    list.append({instrument, CalibrationOf(instrument)});
  }
  // Ordered by model, then by serial.
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::tie(a.instrument.model, a.instrument.serial) <
           std::tie(b.instrument.model, b.instrument.serial);
  });
  return list;
}

QList<RememberedHeader> UserSettings::Headers() const {
  QList<RememberedHeader> list;
  if (!usable_) return list;
  const int count = std::min(settings_->beginReadArray(kHeadersGroup), kMaxRememberedHeaders);
  for (int i = 0; i < count; ++i) {
    settings_->setArrayIndex(i);
    const auto text = [&](const char* key) { return settings_->value(key).toString(); };
    RememberedHeader item{text("customer"), text("site"),           text("address"),
                          text("purpose"),  text("temperature"),    text("humidity"),
                          text("pressure"), text("seasonalFactor"), text("performer")};
    // An entry with a blank customer is skipped when the list is read.
    if (!item.customer.trimmed().isEmpty()) list.append(item);
  }
  settings_->endArray();
  return list;
}

std::optional<RememberedHeader> UserSettings::HeaderFor(const QString& customer,
                                                        const QString& site) const {
  for (const RememberedHeader& item : Headers())
    if (SameText(item.customer, customer) && SameText(item.site, site)) return item;
  return std::nullopt;
}

void UserSettings::RememberHeader(const RememberedHeader& header) {
  if (!usable_ || header.customer.trimmed().isEmpty()) return;
  auto list = Headers();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const auto& item) {
                              return SameText(item.customer, header.customer) &&
                                     SameText(item.site, header.site);
                            }),
             list.end());
  // The new header goes first and replaces any entry with the same customer and site as SameText
  // compares them.
  list.prepend(header);
  if (list.size() > kMaxRememberedHeaders) list.resize(kMaxRememberedHeaders);
  settings_->remove(kHeadersGroup);
  settings_->beginWriteArray(kHeadersGroup, static_cast<int>(list.size()));
  for (int i = 0; i < list.size(); ++i) {
    settings_->setArrayIndex(i);
    const RememberedHeader& item = list[i];
    const auto put = [&](const char* key, const QString& value) {
      // Each field is trimmed and cut to kMaxRememberedFieldLength characters before it is stored.
      settings_->setValue(key, value.trimmed().left(kMaxRememberedFieldLength));
    };
    put("customer", item.customer);
    put("site", item.site);
    put("address", item.address);
    put("purpose", item.purpose);
    put("temperature", item.temperature);
    put("humidity", item.humidity);
    put("pressure", item.pressure);
    put("seasonalFactor", item.seasonalFactor);
    put("performer", item.performer);
  }
  settings_->endArray();
}

QVariant UserSettings::Value(const QString& key) const {
  return usable_ ? settings_->value(key) : QVariant();
}

void UserSettings::SetValue(const QString& key, const QVariant& value) {
  if (usable_) settings_->setValue(key, value);
}

void UserSettings::Sync() {
  if (!usable_) return;
  settings_->sync();
  // A failure is reported at most once for the lifetime of this object, and only if a callback is
  // set.
  if (settings_->status() == QSettings::NoError || saveFailureTold_) return;
  saveFailureTold_ = true;
  if (saveFailure_) {
    saveFailure_(
        QStringLiteral("Файл настроек «%1» не удалось записать: запомненные приборы и "
                       "изменённые настройки не сохранены.")
            .arg(QDir::toNativeSeparators(QFileInfo(settings_->fileName()).absoluteFilePath())));
  }
}

std::optional<QString> NormalizeBluetoothAddress(const QString& text) {
  // Six colon-separated hex pairs, with surrounding blanks allowed. The result is upper case: "
  // 0a:1b:2c:3d:4e:5f " becomes "0A:1B:2C:3D:4E:5F".
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
  const QString trimmed = text.trimmed();
  if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed.toUpper();
}

bool IsValidPin(const QString& pin) {
  // Exactly four ASCII digits; blanks around them are not trimmed.
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
  return pattern.match(pin).hasMatch();
}

std::optional<QDate> ParseDayDate(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
  const QRegularExpressionMatch match = pattern.match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  // The pattern checks only the shape. QDate rejects impossible days, such as day 31 in month 02.
  const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

bool IsValidInstrumentKey(const InstrumentKey& instrument) {
  const auto usable = [](const QString& part) {
    return !part.isEmpty() && part.size() <= kMaxKeyPartLength &&
           !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'));
  };
  // A slash of either kind would split the group name in QSettings. An underscore in the model
  // would break the split that Calibrations makes.
  return usable(instrument.model) && usable(instrument.serial) &&
         !instrument.model.contains(QLatin1Char('_'));
}

std::optional<InstrumentKey> InstrumentKeyOf(const DeviceIdentity& identity) {
  // A model and at least one serial part are required. The serial is the two parts joined by "-":
  // for example, 12 and 345 give 12-345, and an empty part leaves a bare dash.
  if (identity.Model.empty() || (identity.Serial1.empty() && identity.Serial2.empty()))
    return std::nullopt;
  const InstrumentKey key{
      QString::fromStdString(Cp1251ToUtf8(identity.Model)),
      QString::fromStdString(Cp1251ToUtf8(identity.Serial1 + "-" + identity.Serial2))};
  if (!IsValidInstrumentKey(key)) return std::nullopt;
  return key;
}

QString CalibrationWarning(const InstrumentKey& instrument, const Calibration& calibration,
                           const QDate& testDay) {
  const QString validUntil = calibration.validUntil.trimmed();
  // With no validity date there is no warning.
  if (validUntil.isEmpty()) return {};
  const QString name = instrument.model + QLatin1Char(' ') + instrument.serial;
  const std::optional<QDate> until = ParseDayDate(validUntil);
  if (!until) {
    return QStringLiteral(
               "Срок действия свидетельства о поверке прибора %1 «%2» не является "
               "датой ДД.ММ.ГГГГ.")
        .arg(name, validUntil);
  }
  // The certificate counts as expired only when its validity day is before the test day, so a
  // certificate valid until the test day itself passes. An invalid test day gives no warning.
  if (!testDay.isValid() || *until >= testDay) return {};
  return QStringLiteral(
             "Свидетельство о поверке прибора %1 действительно до %2: на дату испытаний %3 "
             "срок поверки истёк.")
      .arg(name, validUntil, testDay.toString(QStringLiteral("dd.MM.yyyy")));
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
  // A missing key, or a file that cannot be used, yields no value rather than 0.
  const qlonglong stored = Value(LastChangeKey(instrument)).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return stored;
}

}  // namespace vandrel
