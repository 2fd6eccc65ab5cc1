// The settings file cannot hang or slow the program, and saving it never damages what it names:
// anything but a small regular file of UTF-8 text is one warning and the defaults, left as it
// is; a symbolic link is written through; a save that fails is told once.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <string>

#include "link/BluetoothLink.h"
#include "link/UserSettings.h"
#include "tests/support/OutputTargets.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RememberedInstrument Instrument(int n) {
  const QString address = QStringLiteral("00:11:22:33:%1:%2")
                              .arg(n / 100, 2, 10, QLatin1Char('0'))
                              .arg(n % 100, 2, 10, QLatin1Char('0'));
  return {address, QStringLiteral("MX-41 0007-0193"), QStringLiteral("MX-41"),
          QStringLiteral("0007-0193"),
          QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n)};
}

// Uses the settings as the window does, and saves them.
void UseAndSave(UserSettings& settings) {
  EXPECT_EQ(settings.Pin(), QString::fromLatin1(kInstrumentPin));
  EXPECT_TRUE(settings.Instruments().isEmpty());
  settings.SetPin(QStringLiteral("4321"));
  settings.Remember(Instrument(1));
  settings.Sync();
}

TEST(SettingsFiles, AnythingButASmallUtf8FileIsOneWarningAndTheDefaults) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  struct Case {
    std::string kind;
    fs::path path;
  };
  std::vector<Case> cases;
  for (const auto& target : test::MakeOutputTargets(root))
    if (target.refused) cases.push_back({target.kind, target.path});
  const auto file = [&](const char* name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
    return root / name;
  };
  cases.push_back(
      {"over 1 MiB", file("big.ini", "[instrument]\npin=1234\n" + std::string(1 << 20, ';'))});
  cases.push_back({"a PIN that is not UTF-8", file("latin.ini", "[instrument]\npin=12\xB3\x34\n")});
  cases.push_back({"cut inside a heading", file("cut.ini", "[instruments]\nsize=1\n[instrum")});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::file_type kind = test::KindNow(c.path);
    const std::string before = kind == fs::file_type::regular ? Bytes(c.path) : "";
    UserSettings settings(Q(c.path));
    EXPECT_TRUE(
        settings.LoadWarning().contains(QStringLiteral("используются настройки по умолчанию")))
        << settings.LoadWarning().toStdString();
    UseAndSave(settings);
    EXPECT_EQ(settings.Pin(), QStringLiteral("4321"));  // for this run only
    EXPECT_EQ(test::KindNow(c.path), kind);
    if (kind == fs::file_type::regular) {
      EXPECT_EQ(Bytes(c.path), before);
    }
  }
}

TEST(SettingsFiles, NoMoreInstrumentsAreReadOrKeptThanTheProgramKeeps) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.ini");
  {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "[instruments]\nsize=99999999\n";
    for (int n = 1; n <= 3; ++n)
      out << n << "\\address=00:11:22:33:44:0" << n << "\n" << n << "\\name=MX-41 0007-0193\n";
  }
  UserSettings settings(path);
  EXPECT_TRUE(settings.LoadWarning().isEmpty()) << settings.LoadWarning().toStdString();
  EXPECT_EQ(settings.Instruments().size(), 3);

  for (int n = 1; n <= kMaxRememberedInstruments + 5; ++n) settings.Remember(Instrument(n));
  settings.Sync();
  const auto kept = UserSettings(path).Instruments();
  ASSERT_EQ(kept.size(), kMaxRememberedInstruments);
  EXPECT_EQ(kept.front().address, Instrument(kMaxRememberedInstruments + 5).address);
}

TEST(SettingsFiles, ALinkIsWrittenThroughAndAFailedSaveIsToldOnce) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  std::ofstream(root / "real.ini") << "[instrument]\npin=1111\n";
  fs::create_symlink("real.ini", root / "link.ini");
  {
    UserSettings settings(Q(root / "link.ini"));
    EXPECT_EQ(settings.Pin(), QStringLiteral("1111"));
    settings.Remember(Instrument(7));
    settings.Sync();
  }
  EXPECT_TRUE(fs::is_symlink(root / "link.ini"));
  EXPECT_EQ(UserSettings(Q(root / "real.ini")).Instruments().size(), 1);

  // A link to a file not made yet: the file is made where the link leads.
  fs::create_symlink("later.ini", root / "first-run.ini");
  {
    UserSettings settings(Q(root / "first-run.ini"));
    settings.OnSaveFailure([](const QString& warning) { ADD_FAILURE() << warning.toStdString(); });
    settings.Remember(Instrument(5));
    settings.Sync();
  }
  EXPECT_TRUE(fs::is_symlink(root / "first-run.ini"));
  EXPECT_EQ(UserSettings(Q(root / "later.ini")).Instruments().size(), 1);

  // A link into a folder that does not exist: nothing can be saved, and the user hears it once.
  fs::create_symlink("missing/settings.ini", root / "dangling.ini");
  UserSettings settings(Q(root / "dangling.ini"));
  EXPECT_TRUE(settings.LoadWarning().isEmpty());
  QStringList told;
  settings.OnSaveFailure([&](const QString& warning) { told << warning; });
  settings.Remember(Instrument(8));
  settings.Sync();
  settings.Remember(Instrument(9));
  settings.Sync();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.front().contains(QStringLiteral("не удалось записать")))
      << told.front().toStdString();
  EXPECT_TRUE(fs::is_symlink(root / "dangling.ini"));
}

}  // namespace
}  // namespace vandrel
