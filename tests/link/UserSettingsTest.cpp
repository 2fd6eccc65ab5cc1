#include "link/UserSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "link/BluetoothLink.h"

namespace vandrel {
namespace {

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
    settings.Remember(Instrument("00:11:22:33:44:0A", "MX-41 0000-0404", 5));
    EXPECT_TRUE(settings.SetPin("0042"));
    settings.Sync();
  }
  UserSettings again(path);
  const auto list = again.Instruments();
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
  const DeviceIdentity mx41{"MX-41", "0007", "0193"};
  // A model or serial that is no key text (code page 1251, a slash, a blank).
  const DeviceIdentity odd{"TG50-1", "\xC0/ 1", "5678"};
  {
    UserSettings settings(path);
    EXPECT_FALSE(settings.LastChange(mx41));
    settings.SetLastChange(mx41, 1765600000);
    settings.SetLastChange(odd, 17);
    settings.Sync();
  }
  UserSettings again(path);
  EXPECT_EQ(again.LastChange(mx41), 1765600000);
  EXPECT_EQ(again.LastChange(odd), 17);
  EXPECT_FALSE(again.LastChange({"MX-41", "0007", "0194"}));
  // Forgetting the instruments' addresses keeps what the program did to them.
  again.ForgetAll();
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
  ASSERT_TRUE(unusable.SetPin("3333"));
  EXPECT_EQ(unusable.Pin(), "3333");
}

TEST(UserSettingsTest, PinAndAddressFormats) {
  QTemporaryDir dir;
  UserSettings settings(dir.filePath("s.ini"));
  for (const char* bad : {"", "123", "12345", "12a4", " 1234"}) {
    EXPECT_FALSE(settings.SetPin(bad)) << bad;
  }
  EXPECT_EQ(settings.Pin(), QString::fromLatin1(kInstrumentPin));
  EXPECT_EQ(NormalizeBluetoothAddress("aa:bb:cc:dd:ee:0f"), QString("AA:BB:CC:DD:EE:0F"));
  for (const char* bad : {"AA:BB:CC:DD:EE", "AA-BB-CC-DD-EE-FF", "GG:BB:CC:DD:EE:FF",
                          "AA:BB:CC:DD:EE:FF:00", "AABBCCDDEEFF"}) {
    EXPECT_FALSE(NormalizeBluetoothAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace vandrel
