// The user's settings: the instrument PIN, the folder for data files and reports, the
// instruments the program has connected to (remembered so that the next session lists them
// without a search), the laboratory and its instruments' calibration that test protocols print,
// and the header fields of past protocols per customer and site. Backed by a QSettings INI file in
// the platform's standard place (VANDREL_SETTINGS names another file, as the tests do); the window
// and vandrel-cli share it.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data/DeviceIdentity.h"

namespace vandrel {

struct RememberedInstrument {
  QString address;  // upper case, XX:XX:XX:XX:XX:XX
  QString name;     // the Bluetooth name the model and serial number come from
  QString model;    // display name from the model table
  QString serial;
  QDateTime lastUsed;  // UTC
};

// The laboratory that signs the test protocols.
struct LaboratoryInfo {
  QString name;
  QString address;
  QString accreditation;  // accreditation or registration number
  // The protocol header's laboratory text: the non-empty fields, one a line.
  QString HeaderText() const;
  bool operator==(const LaboratoryInfo&) const = default;
};

// An instrument's calibration (поверка): the certificate and the last day it is valid.
struct Calibration {
  QString certificate;
  QString validUntil;  // DD.MM.YYYY as typed; empty when not known
  bool operator==(const Calibration&) const = default;
};

// An instrument as a protocol names it: the model's display name and its serial number
// ("0007-0193"), the pair the calibration is kept under.
struct InstrumentKey {
  QString model;
  QString serial;
  bool operator==(const InstrumentKey&) const = default;
};

struct CalibratedInstrument {
  InstrumentKey instrument;
  Calibration calibration;
};

// The header fields of the last protocol made for one customer and site, offered again when
// the next protocol names them.
struct RememberedHeader {
  QString customer;
  QString site;
  QString address;
  QString purpose;
  QString temperature;
  QString humidity;
  QString pressure;
  QString seasonalFactor;  // Kсез as typed
  QString performer;
  bool operator==(const RememberedHeader&) const = default;
};

// The most instruments kept in the list of remembered ones; remembering one more forgets the one
// used longest ago, and no more are read from a file.
inline constexpr int kMaxRememberedInstruments = 100;
// The most customer-and-site headers kept; remembering one more forgets the one used longest
// ago. Each field is kept to kMaxRememberedFieldLength characters, so that the file stays far
// below kMaxSettingsFileBytes.
inline constexpr int kMaxRememberedHeaders = 100;
inline constexpr int kMaxRememberedFieldLength = 256;
// A settings file longer than this is not read (the program's own stays far below it).
inline constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

class UserSettings {
 public:
  // Settings in this file (INI format). Only a regular file of at most kMaxSettingsFileBytes
  // bytes of UTF-8 text is read, and it is checked without blocking (a FIFO or a device named
  // as the file is never opened for QSettings); anything else gives the load warning and the
  // defaults, and the file is then never written.
  explicit UserSettings(const QString& iniPath);
  // The user's file: VANDREL_SETTINGS when set, else Vandrel/Vandrel.ini in the platform's
  // configuration folder.
  static std::unique_ptr<UserSettings> OpenDefault();

  // Empty when the file was read or did not exist; otherwise one Russian sentence saying that
  // the file could not be used and defaults apply (the file itself is left as it is).
  const QString& LoadWarning() const { return loadWarning_; }

  // Four digits; the program's constant when none or an invalid one is stored.
  QString Pin() const;
  // False (nothing stored) unless pin is four digits. Takes the place of an OverridePin; kept
  // for this run only when the file could not be read.
  bool SetPin(const QString& pin);
  // The PIN for this run only (--pin), not stored; false unless four digits.
  bool OverridePin(const QString& pin);
  // The folder for data files and reports; the documents folder when none is stored.
  QString DataFolder() const;
  void SetDataFolder(const QString& folder);

  // Remembered instruments, last used first.
  QList<RememberedInstrument> Instruments() const;
  // Adds the instrument or updates the one with the same address.
  void Remember(const RememberedInstrument& instrument);
  void Forget(const QString& address);
  void ForgetAll();

  // The laboratory, kept under laboratory/name, laboratory/address and
  // laboratory/accreditation.
  LaboratoryInfo Laboratory() const;
  void SetLaboratory(const LaboratoryInfo& laboratory);

  // The calibration of an instrument, kept under calibration/<MODEL>_<SERIAL>/certificate and
  // calibration/<MODEL>_<SERIAL>/validUntil; empty fields when none is kept or the key is not
  // valid (see IsValidInstrumentKey).
  Calibration CalibrationOf(const InstrumentKey& instrument) const;
  // False (nothing stored) for an instrument that is no valid key or a validUntil that is
  // neither empty nor a date DD.MM.YYYY. Both fields empty removes the instrument's entry.
  bool SetCalibration(const InstrumentKey& instrument, const Calibration& calibration);
  // Every instrument with a calibration kept, by model and serial.
  QList<CalibratedInstrument> Calibrations() const;

  // The header of the last protocol for this customer and site (compared without regard to
  // case and surrounding blanks); nothing when there was none.
  std::optional<RememberedHeader> HeaderFor(const QString& customer, const QString& site) const;
  // Every remembered header, last used first.
  QList<RememberedHeader> Headers() const;
  // Keeps the header as the last one of its customer and site (customer empty: nothing kept).
  void RememberHeader(const RememberedHeader& header);

  // Free-form values of the window (geometry, column widths).
  QVariant Value(const QString& key) const;
  void SetValue(const QString& key, const QVariant& value);

  // Writes pending changes to the file now. The first time a write fails (a folder that may not
  // be written, a symbolic link to a missing folder), the save-failure handler gets one Russian
  // sentence naming the file; later failures are not told again.
  void Sync();
  void OnSaveFailure(std::function<void(const QString&)> handler) {
    saveFailure_ = std::move(handler);
  }

  // When the program last wrote names into the instrument or erased it (seconds since 1970 UTC),
  // by model display name and serial number: reads archived before no longer hold its memory.
  void SetLastChange(const DeviceIdentity& instrument, int64_t secondsUtc);
  std::optional<int64_t> LastChange(const DeviceIdentity& instrument) const;

 private:
  void WriteInstruments(const QList<RememberedInstrument>& instruments);
  // The text under the key; a list of texts (commas in a hand-edited file) joined again.
  QString Text(const QString& key) const;

  std::unique_ptr<QSettings> settings_;
  QString loadWarning_;
  QString pinOverride_;
  bool usable_ = true;
  bool saveFailureTold_ = false;
  std::function<void(const QString&)> saveFailure_;
};

// XX:XX:XX:XX:XX:XX with hex digits in either case, returned upper case; nothing otherwise.
std::optional<QString> NormalizeBluetoothAddress(const QString& text);
// Four decimal digits.
bool IsValidPin(const QString& pin);

// The date of a DD.MM.YYYY text (blanks around it allowed); nothing for any other text or a day
// that does not exist.
std::optional<QDate> ParseDayDate(const QString& text);
// Whether the instrument can name a settings key: a model and a serial of at most 64 characters
// each, without "/" or "\\" (a settings key's separators), and a model without "_" (the
// separator of model and serial in the key).
bool IsValidInstrumentKey(const InstrumentKey& instrument);
// The model (display name) and serial number ("SSSS-SSSS") of a data set's instrument, as UTF-8;
// nothing when the data set names no model or no serial, or when they make no valid key.
std::optional<InstrumentKey> InstrumentKeyOf(const DeviceIdentity& identity);
// One Russian sentence when the calibration does not cover the day of the test: its certificate
// expired before, or its date cannot be read; empty when it is valid on that day or nothing is
// known of it.
QString CalibrationWarning(const InstrumentKey& instrument, const Calibration& calibration,
                           const QDate& testDay);

}  // namespace vandrel
