/*
 * Checks the settings kept in a file at a given path. Most tests write through one instance, call
 * Sync, then open a fresh instance on the same path to see what survives a restart. The tests
 * cover remembered instruments kept last-used first, PIN and address formats, last-change times
 * keyed by device identity, and laboratory, calibration and header records under fixed INI keys
 * that are also read with plain QSettings. They also cover broken files, which give the defaults
 * and a warning.
 */
#include "link/UserSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "link/BluetoothLink.h"

namespace vandrel {
namespace {

// Only the address, the name and the day in December 2026 vary, so lastUsed is what tells the
// instruments apart in time.
RememberedInstrument Instrument(const QString& address, const QString& name, int day) {
  return {address, name, QStringLiteral("MX-41"), QStringLiteral("0007-0193"),
          QDateTime(QDate(2026, 12, day), QTime(10, 0), Qt::UTC)};
}

TEST(UserSettingsTest, RemembersInstrumentsLastUsedFirstAcrossRestarts) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  {
    UserSettings settings(path);
    EXPECT_TRUE(settings.LoadWarning().isEmpty());
    settings.Remember(Instrument("00:11:22:33:44:01", "MX-41 0007-0193", 1));
    settings.Remember(Instrument("00:11:22:33:44:02", "TG50/1 1234-5678", 3));
    // The same instrument again, written in lower case: updated, not listed twice.
    settings.Remember(Instrument("00:11:22:33:44:0a", "MX-41 0000-0404", 2));
    // The upper-case repeat replaces the lower-case entry, so three instruments are kept, not
    // four, and its day 5 is the lastUsed read back.
    settings.Remember(Instrument("00:11:22:33:44:0A", "MX-41 0000-0404", 5));
    EXPECT_TRUE(settings.SetPin("0042"));
    settings.Sync();
  }
  UserSettings again(path);
  const auto list = again.Instruments();
  // The expected order 0A, 02, 01 matches both the order of the calls and the lastUsed days 5, 3
  // and 1.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].address, "00:11:22:33:44:0A");
  EXPECT_EQ(list[1].address, "00:11:22:33:44:02");
  EXPECT_EQ(list[2].address, "00:11:22:33:44:01");
  EXPECT_EQ(list[0].lastUsed, QDateTime(QDate(2026, 12, 5), QTime(10, 0), Qt::UTC));
  EXPECT_EQ(again.Pin(), "0042");

  again.Forget("00:11:22:33:44:02");
  EXPECT_EQ(again.Instruments().size(), 2);
  again.ForgetAll();
  EXPECT_TRUE(again.Instruments().isEmpty());
}

TEST(UserSettingsTest, TheLastChangeOfEachInstrumentSurvivesARestartAndForgetting) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  // Model, then the two serial parts.
  const DeviceIdentity mx41{"MX-41", "0007", "0193"};
  // A model or serial that is no key text (code page 1251, a slash, a blank).
  const DeviceIdentity odd{"TG50-1", "\xC0/ 1", "5678"};
  {
    UserSettings settings(path);
    // Nothing is stored yet, so no value comes back.
    EXPECT_FALSE(settings.LastChange(mx41));
    settings.SetLastChange(mx41, 1765600000);
    settings.SetLastChange(odd, 17);
    settings.Sync();
  }
  UserSettings again(path);
  EXPECT_EQ(again.LastChange(mx41), 1765600000);
  EXPECT_EQ(again.LastChange(odd), 17);
  // Only the last serial part differs, so the whole identity is part of the key.
  EXPECT_FALSE(again.LastChange({"MX-41", "0007", "0194"}));
  // Forgetting the instruments' addresses keeps what the program did to them.
  again.ForgetAll();
  // ForgetAll clears only the remembered addresses; last-change times stay.
  EXPECT_EQ(again.LastChange(mx41), 1765600000);
}

TEST(UserSettingsTest, AnUnreadableFileMeansDefaultsAndOneWarning) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A section heading cut off in the middle, as a crash while writing leaves it.
  file.write("[instruments]\nsize=1\n1\\address=00:11:22:33:44:01\n[instrum");
  file.close();
  UserSettings settings(path);
  EXPECT_FALSE(settings.LoadWarning().isEmpty());
  EXPECT_EQ(settings.Pin(), QString::fromLatin1(kInstrumentPin));
  EXPECT_TRUE(settings.Instruments().isEmpty());
}

TEST(UserSettingsTest, APinSetNowReplacesTheOneGivenForTheRun) {
  QTemporaryDir dir;
  UserSettings settings(dir.filePath("s.ini"));
  // OverridePin sets the PIN for this run; the later SetPin takes over and is the one written to
  // the file.
  ASSERT_TRUE(settings.OverridePin("1111"));
  EXPECT_EQ(settings.Pin(), "1111");
  ASSERT_TRUE(settings.SetPin("2222"));
  EXPECT_EQ(settings.Pin(), "2222");
  settings.Sync();
  EXPECT_EQ(UserSettings(dir.filePath("s.ini")).Pin(), "2222");

  // A file that cannot be used keeps the PIN for this run only.
  QFile broken(dir.filePath("broken.ini"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("[instrum");
  broken.close();
  UserSettings unusable(dir.filePath("broken.ini"));
  // SetPin still succeeds on an unusable file, and the PIN is kept in memory.
  ASSERT_TRUE(unusable.SetPin("3333"));
  EXPECT_EQ(unusable.Pin(), "3333");
}

TEST(UserSettingsTest, PinAndAddressFormats) {
  QTemporaryDir dir;
  UserSettings settings(dir.filePath("s.ini"));
  // The refused cases are the empty string, three and five digits, a letter and a leading blank;
  // the default PIN is left untouched.
  for (const char* bad : {"", "123", "12345", "12a4", " 1234"}) {
    EXPECT_FALSE(settings.SetPin(bad)) << bad;
  }
  EXPECT_EQ(settings.Pin(), QString::fromLatin1(kInstrumentPin));
  // An accepted address comes back in upper case. Five or seven groups, dashes, a non-hex digit
  // and a missing colon are all refused.
  EXPECT_EQ(NormalizeBluetoothAddress("aa:bb:cc:dd:ee:0f"), QString("AA:BB:CC:DD:EE:0F"));
  for (const char* bad : {"AA:BB:CC:DD:EE", "AA-BB-CC-DD-EE-FF", "GG:BB:CC:DD:EE:FF",
                          "AA:BB:CC:DD:EE:FF:00", "AABBCCDDEEFF"}) {
    EXPECT_FALSE(NormalizeBluetoothAddress(bad)) << bad;
  }
}

TEST(UserSettingsTest, LaboratoryCalibrationAndHeadersSurviveARestartUnderTheirKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  const InstrumentKey mx41{"MX-41", "0007-0193"};
  const InstrumentKey tg50{"TG50-1", "1234-5678"};
  const RememberedHeader zarya{
      "ООО «Заря»", "Котельная", "г. Тверь, ул. Лесная, 5", "эксплуатационные", "21", "60",
      "745",        "1,3",       "инженер Петров"};
  {
    UserSettings settings(path);
    // Leading and trailing blanks are trimmed before storing, as the raw reads below show.
    settings.SetLaboratory({" ЭТЛ «Вольт» ", "г. Тверь", "рег. № 123-45"});
    EXPECT_TRUE(settings.SetCalibration(mx41, {"С-ВЯ/12-05-2026/1", " 12.05.2027 "}));
    // An empty validUntil is accepted.
    EXPECT_TRUE(settings.SetCalibration(tg50, {"77", ""}));
    settings.RememberHeader(zarya);
    settings.Sync();
  }
  // The keys another program (the sync with the laboratory's server) reads and writes.
  QSettings raw(path, QSettings::IniFormat);
  EXPECT_EQ(raw.value("laboratory/name").toString(), "ЭТЛ «Вольт»");
  EXPECT_EQ(raw.value("laboratory/address").toString(), "г. Тверь");
  EXPECT_EQ(raw.value("laboratory/accreditation").toString(), "рег. № 123-45");
  // A calibration is stored under calibration/<model>_<serial>/, which is why an underscore in the
  // model is refused further down.
  EXPECT_EQ(raw.value("calibration/MX-41_0007-0193/certificate").toString(), "С-ВЯ/12-05-2026/1");
  EXPECT_EQ(raw.value("calibration/MX-41_0007-0193/validUntil").toString(), "12.05.2027");

  UserSettings again(path);
  // HeaderText joins name, address and accreditation with newlines.
  EXPECT_EQ(again.Laboratory().HeaderText(), "ЭТЛ «Вольт»\nг. Тверь\nрег. № 123-45");
  EXPECT_EQ(again.CalibrationOf(mx41), (Calibration{"С-ВЯ/12-05-2026/1", "12.05.2027"}));
  ASSERT_EQ(again.Calibrations().size(), 2);
  EXPECT_EQ(again.Calibrations()[0].instrument, mx41);
  EXPECT_EQ(again.Calibrations()[1].instrument, tg50);
  // The lookup ignores case and extra blanks in both customer and site; a different site finds
  // nothing.
  EXPECT_EQ(again.HeaderFor(" ооо  «заря» ", "КОТЕЛЬНАЯ"), zarya);
  EXPECT_FALSE(again.HeaderFor("ООО «Заря»", "Цех"));

  // Both calibration fields emptied: the instrument has none left.
  EXPECT_TRUE(again.SetCalibration(tg50, {" ", ""}));
  EXPECT_EQ(again.Calibrations().size(), 1);
  // Forgetting the instruments' addresses keeps their calibration.
  again.ForgetAll();
  EXPECT_EQ(again.CalibrationOf(mx41).certificate, "С-ВЯ/12-05-2026/1");
  // A value another program put under the key is what the window shows.
  again.SetValue("laboratory/name", "ЭТЛ «Ампер»");
  EXPECT_EQ(again.Laboratory().name, "ЭТЛ «Ампер»");
}

TEST(UserSettingsTest, ALaboratoryTypedIntoTheFileWithCommasReadsWhole) {
  QTemporaryDir dir;
  QFile file(dir.filePath("s.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[laboratory]\naddress=г. Тверь, ул. Лесная, 5\n");
  file.close();
  // Plain QSettings reads an unquoted value with commas as a list; the test expects the address to
  // come back whole.
  EXPECT_EQ(UserSettings(dir.filePath("s.ini")).Laboratory().address, "г. Тверь, ул. Лесная, 5");
}

// The refused cases are an impossible day, a single-digit day, an ISO date and a 300-character
// certificate. The key cases are a slash or backslash (QSettings key separators), an underscore in
// the model, an empty part and a 65-character serial.
TEST(UserSettingsTest, CalibrationKeysAndDatesThatCannotBeKept) {
  QTemporaryDir dir;
  UserSettings settings(dir.filePath("s.ini"));
  const struct {
    InstrumentKey instrument;
    Calibration calibration;
  } refused[] = {
      {{"MX-41", "0007-0193"}, {"1", "31.02.2027"}},  // no such day
      {{"MX-41", "0007-0193"}, {"1", "1.02.2027"}},   // not DD.MM.YYYY
      {{"MX-41", "0007-0193"}, {"1", "2027-02-01"}},
      {{"MX-41", "0007-0193"}, {QString(300, 'x'), ""}},
      {{"MX-41", "00/07"}, {"1", ""}},  // a key separator
      {{"MX-41", "00\\07"}, {"1", ""}},
      {{"MX_41", "0007"}, {"1", ""}},  // the model-serial separator
      {{"", "0007"}, {"1", ""}},
      {{"MX-41", ""}, {"1", ""}},
      {{"MX-41", QString(65, '7')}, {"1", ""}},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(settings.SetCalibration(c.instrument, c.calibration))
        << c.instrument.model.toStdString() << " " << c.instrument.serial.toStdString() << " "
        << c.calibration.validUntil.toStdString();
  }
  // None of the refused calls stored anything.
  EXPECT_TRUE(settings.Calibrations().isEmpty());
  // A serial that is not ASCII, a blank or an underscore is a valid key part.
  const InstrumentKey odd{"TG50", "Ж 1_2"};
  // The leap day 29.02.2028 is a valid date, and a blank and an underscore in the serial are
  // accepted.
  EXPECT_TRUE(settings.SetCalibration(odd, {"9", "29.02.2028"}));
  ASSERT_EQ(settings.Calibrations().size(), 1);
  EXPECT_EQ(settings.Calibrations()[0].instrument, odd);

  // The two serial parts are joined with a dash; a non-ASCII serial byte becomes text rather than
  // a refusal.
  EXPECT_EQ(InstrumentKeyOf({"MX-41", "0007", "0193"}), (InstrumentKey{"MX-41", "0007-0193"}));
  EXPECT_EQ(InstrumentKeyOf({"TG50", "\xC6", "1"}), (InstrumentKey{"TG50", "Ж-1"}));
  // An empty model, empty serials or a slash give no key.
  for (const DeviceIdentity& none :
       {DeviceIdentity{"", "0007", "0193"}, DeviceIdentity{"MX-41", "", ""},
        DeviceIdentity{"MX-41", "00/7", "0193"}})
    EXPECT_FALSE(InstrumentKeyOf(none)) << none.Model << " " << none.Serial1;
}

TEST(UserSettingsTest, CalibrationWarningOnTheDayOfTheTest) {
  const InstrumentKey mx41{"MX-41", "0007-0193"};
  const QDate test(2026, 5, 14);
  const struct {
    const char* validUntil;
    const char* warning;  // empty: none
  } cases[] = {
      {"", ""},
      {"14.05.2026", ""},  // valid through its last day
      {"01.01.2027", ""},
      {"13.05.2026",
       "Свидетельство о поверке прибора MX-41 0007-0193 действительно до 13.05.2026: на дату "
       "испытаний 14.05.2026 срок поверки истёк."},
      {"в мае",
       "Срок действия свидетельства о поверке прибора MX-41 0007-0193 «в мае» не является датой "
       "ДД.ММ.ГГГГ."},
  };
  // With the test on 14.05.2026, the expected warnings are these. An empty date or a date on or
  // after that day gives none. 13.05.2026 gives the expiry warning, and text that is not
  // DD.MM.YYYY gives the format warning.
  for (const auto& c : cases)
    EXPECT_EQ(CalibrationWarning(mx41, {"1", c.validUntil}, test), QString::fromUtf8(c.warning))
        << c.validUntil;
}

// Only customer, site and address are filled; the other header fields stay default.
RememberedHeader Header(const QString& customer, const QString& site, const QString& address) {
  RememberedHeader header;
  header.customer = customer;
  header.site = site;
  header.address = address;
  return header;
}

TEST(UserSettingsTest, HeadersAreKeptLastUsedFirstAndBounded) {
  QTemporaryDir dir;
  const QString path = dir.filePath("s.ini");
  {
    UserSettings settings(path);
    // This adds five more headers than are kept, each with a 1000-character address, to test both
    // the count limit and the field length limit.
    for (int i = 0; i < kMaxRememberedHeaders + 5; ++i)
      settings.RememberHeader(Header(QString("Заказчик %1").arg(i), "Цех", QString(1000, 'a')));
    // The same customer and site again, spelled otherwise: replaced, not kept twice.
    settings.RememberHeader(Header("заказчик 7", "цех", "новый адрес"));
    // A header without a customer is dropped.
    settings.RememberHeader(Header("", "Цех", "без заказчика"));  // not kept
    settings.Sync();
  }
  UserSettings again(path);
  const auto headers = again.Headers();
  ASSERT_EQ(headers.size(), kMaxRememberedHeaders);
  EXPECT_EQ(headers[0].customer, "заказчик 7");
  EXPECT_EQ(headers[0].address, "новый адрес");
  // The last header from the loop (index max+4) is second, and its 1000-character address was cut
  // to kMaxRememberedFieldLength.
  EXPECT_EQ(headers[1].customer, QString("Заказчик %1").arg(kMaxRememberedHeaders + 4));
  EXPECT_EQ(headers[1].address.size(), kMaxRememberedFieldLength);
  EXPECT_FALSE(again.HeaderFor("Заказчик 0", "Цех"));  // the oldest is forgotten
  // Even full, the file stays well under the size limit that makes a file too big to load.
  EXPECT_LT(QFileInfo(path).size(), kMaxSettingsFileBytes / 2);
}

}  // namespace
}  // namespace vandrel
