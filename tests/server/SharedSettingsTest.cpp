// The laboratory's norm sets and settings kept on the server, last writer wins: two laptops (each
// its own settings file, archive and norm-set folder) sync through the real server with
// vandrel-cli, as their users would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QString>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestServer.h"
#include "archive/Server.h"
#include "archive/SyncShared.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "tests/archive/ArchiveFixture.h"

#ifdef VANDREL_SERVER_WINDOW_TESTS
#include <QSignalSpy>

#include "app/MainWindow.h"
#include "app/ServerSync.h"
#include "tests/support/ScriptedDialogs.h"
#endif

namespace vandrel {
namespace {

using test::TestServer;

constexpr const char* kSetName = "norms/Щиты.txt";
constexpr const char* kLabName = "laboratory/name";
constexpr const char* kCertificate = "calibration/MX-41_0007-0193/certificate";

std::string SetText(const std::string& bound) {
  return "name = Щиты\nnorm ins-panel = insulation >= " + bound +
         " ; Распределительные устройства ; ПУЭ табл. 1.8.34\napply Щит */* = ins-panel\n";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// One laptop: its settings file, its archive and the norm-set folder beside the archive.
struct Laptop {
  std::filesystem::path dir;

  std::filesystem::path Settings() const { return dir / "settings.ini"; }
  std::filesystem::path Archive() const { return dir / "archive.sqlite"; }
  std::filesystem::path Set(const std::string& key) const {
    return dir / "norms" / filecalls::PathFromText(key.substr(6));
  }

  QString Setting(const char* key) const {
    UserSettings settings(QString::fromStdString(Settings().string()));
    return settings.Value(QString::fromLatin1(key)).toString();
  }
  void SetSetting(const char* key, const QString& value) const {
    UserSettings settings(QString::fromStdString(Settings().string()));
    settings.SetValue(QString::fromLatin1(key), value);
    ASSERT_TRUE(settings.Sync());
  }

  struct Run {
    int code = -1;
    std::string out, err;
  };
  // vandrel-cli archive sync as this laptop's user runs it.
  Run Sync(const std::string& conninfo) const {
    const std::filesystem::path errors = dir / "stderr.txt";
    const std::string line = "VANDREL_SETTINGS='" + Settings().string() +
                             "' '" VANDREL_BINARY_DIR "/cli/vandrel-cli' archive sync --server '" +
                             conninfo + "' --archive '" + Archive().string() + "' 2>'" +
                             errors.string() + "'";
    Run run;
    FILE* pipe = popen(line.c_str(), "r");
    char buffer[256];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(errors);
    return run;
  }
};

class SharedSettingsTest : public test::ArchiveFolder {
 protected:
  void SetUp() override {
    ArchiveFolder::SetUp();
    if (!TestServer::Get().Unavailable().empty()) return;
    if (!std::filesystem::exists(VANDREL_BINARY_DIR "/cli/vandrel-cli")) return;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    db_ = TestServer::Get().CreateDatabase("t_" + name);
    conninfo_ = TestServer::Get().Socket(db_);
    ASSERT_TRUE(InitServer(conninfo_));
    a_.dir = dir_ / "a";
    b_.dir = dir_ / "b";
    std::filesystem::create_directories(a_.dir);
    std::filesystem::create_directories(b_.dir);
  }

  // Syncs and checks the contract: stdout counts reads only, exit 0.
  std::string Sync(const Laptop& laptop) {
    const Laptop::Run run = laptop.Sync(conninfo_);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "uploaded 0, downloaded 0\n");
    return run.err;
  }

  std::string OnServer(const std::string& key, const char* column = "convert_from(value, 'UTF8')") {
    return TestServer::Get().Admin(db_, std::string("SELECT ") + column +
                                            " FROM vandrel.shared_settings WHERE key = '" + key +
                                            "'");
  }

  std::string db_;
  std::string conninfo_;
  Laptop a_, b_;
};

#define REQUIRE_SERVER_AND_CLI() \
  REQUIRE_TEST_SERVER();         \
  if (!std::filesystem::exists(VANDREL_BINARY_DIR "/cli/vandrel-cli")) GTEST_SKIP() << "no CLI"

TEST_F(SharedSettingsTest, TheServersNewerEditWinsTheOtherLaptopIsToldAndUneditedItemsFollow) {
  REQUIRE_SERVER_AND_CLI();
  // Laptop A sets up the laboratory; B, with nothing of its own, takes it all.
  a_.SetSetting(kLabName, QStringLiteral("ЭТЛ «Север»"));
  a_.SetSetting(kCertificate, QStringLiteral("С-ГЕ/01-12-2026/1"));
  WriteFile(a_.Set(kSetName), SetText("1e6"));
  EXPECT_EQ(Sync(a_), "");
  EXPECT_EQ(OnServer(kSetName, "revision"), "1");
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(b_.Setting(kLabName), QStringLiteral("ЭТЛ «Север»"));
  EXPECT_EQ(b_.Setting(kCertificate), QStringLiteral("С-ГЕ/01-12-2026/1"));
  EXPECT_EQ(ReadFile(b_.Set(kSetName)), SetText("1e6"));
  // Synced again with nothing changed, nothing moves.
  EXPECT_EQ(Sync(a_), "");
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(OnServer(kSetName, "revision"), "1");

  // Both edit the name and the set from the same revision; B reaches the server first, so A's
  // edits are replaced by B's and A is told which. The certificate, edited on B only, reaches A
  // without a word.
  a_.SetSetting(kLabName, QStringLiteral("ЭТЛ «Юг»"));
  WriteFile(a_.Set(kSetName), SetText("2e6"));
  b_.SetSetting(kLabName, QStringLiteral("ЭТЛ «Восток»"));
  b_.SetSetting(kCertificate, QStringLiteral("С-ГЕ/02-12-2026/7"));
  WriteFile(b_.Set(kSetName), SetText("3e6"));
  EXPECT_EQ(Sync(b_), "");
  const std::string told = Sync(a_);
  EXPECT_NE(told.find("Ваше изменение названия лаборатории заменено более новым с компьютера «"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("Ваше изменение набора норм «Щиты.txt» заменено более новым с компьютера «"),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("поверке"), std::string::npos) << told;
  // The replaced text of a set is kept aside, not lost.
  EXPECT_NE(told.find("Ваш вариант набора норм «Щиты.txt» сохранён в файле «Щиты.txt.bak»."),
            std::string::npos)
      << told;
  EXPECT_EQ(ReadFile(a_.Set(kSetName + std::string(".bak"))), SetText("2e6"));
  for (const Laptop* laptop : {&a_, &b_}) {
    EXPECT_EQ(laptop->Setting(kLabName), QStringLiteral("ЭТЛ «Восток»"));
    EXPECT_EQ(laptop->Setting(kCertificate), QStringLiteral("С-ГЕ/02-12-2026/7"));
    EXPECT_EQ(ReadFile(laptop->Set(kSetName)), SetText("3e6"));
  }
  EXPECT_EQ(OnServer(kLabName), "ЭТЛ «Восток»");
  EXPECT_EQ(OnServer(kSetName, "revision"), "2");
  // Told once: the next sync says nothing and changes nothing.
  EXPECT_EQ(Sync(a_), "");
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(OnServer(kSetName, "revision"), "2");

  // A's next edit starts from the revision it now has, so it goes up and reaches B.
  a_.SetSetting(kLabName, QStringLiteral("ЭТЛ «Запад»"));
  EXPECT_EQ(Sync(a_), "");
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(b_.Setting(kLabName), QStringLiteral("ЭТЛ «Запад»"));
  EXPECT_EQ(OnServer(kLabName, "revision"), "3");
}

TEST_F(SharedSettingsTest, ANormSetWithAnErrorIsNotUploadedAndTheUserIsToldWhy) {
  REQUIRE_SERVER_AND_CLI();
  const std::string broken = "norms/Опоры.txt";
  WriteFile(a_.Set(kSetName), SetText("1e6"));
  WriteFile(a_.Set(broken), "name = Опоры\nnorm earth-10 = earth <= десять ; Опоры ВЛ ; ПУЭ\n");
  const std::string told = Sync(a_);
  EXPECT_NE(told.find("Набор норм «Опоры.txt» не отправлен на сервер: Опоры.txt:2: "),
            std::string::npos)
      << told;
  EXPECT_EQ(OnServer(broken, "count(*)"), "0");
  EXPECT_EQ(OnServer(kSetName, "count(*)"), "1");

  // The set in use elsewhere is not damaged by it: an edit that breaks a shared set keeps the
  // server's last good one, and B has that one.
  WriteFile(a_.Set(kSetName), SetText("много"));
  EXPECT_NE(Sync(a_).find("Набор норм «Щиты.txt» не отправлен на сервер"), std::string::npos);
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(ReadFile(b_.Set(kSetName)), SetText("1e6"));
  EXPECT_FALSE(std::filesystem::exists(b_.Set(broken)));
  // Once mended, it goes up; the other one is still said each time.
  WriteFile(a_.Set(kSetName), SetText("5e6"));
  const std::string mended = Sync(a_);
  EXPECT_EQ(mended.find("Щиты"), std::string::npos) << mended;
  EXPECT_NE(mended.find("«Опоры.txt» не отправлен"), std::string::npos) << mended;
  EXPECT_EQ(Sync(b_), "");
  EXPECT_EQ(ReadFile(b_.Set(kSetName)), SetText("5e6"));
}

// What the server holds is not trusted further than this program would have uploaded: keys that
// would write outside the norm-set folder or into other settings, and values no laptop could have
// sent, are left on the server and never written here.
TEST_F(SharedSettingsTest, KeysAndValuesThatThisProgramWouldNotSendAreNeverWrittenHere) {
  REQUIRE_SERVER_AND_CLI();
  struct Planted {
    const char* key;
    const char* valueSql;
  };
  const Planted planted[] = {
      {"norms/../../escape.txt", "convert_to('name = x', 'UTF8')"},
      {"norms/..\\escape.txt", "convert_to('name = x', 'UTF8')"},
      {"norms/run.sh", "convert_to('name = x', 'UTF8')"},
      {"norms/CON.txt", "convert_to('name = x', 'UTF8')"},
      {"norms/Плохой.txt", "convert_to('norm x = insulation >= ; ; ', 'UTF8')"},
      {"norms/Большой.txt", "convert_to(repeat('#', 1048577), 'UTF8')"},
      {"archive/server", "convert_to('host=evil', 'UTF8')"},
      {"calibration/../x/certificate", "convert_to('x', 'UTF8')"},
      {"laboratory/name", "'\\xff00'::bytea"},
  };
  for (const Planted& p : planted)
    TestServer::Get().Admin(db_,
                            std::string("INSERT INTO vandrel.shared_settings(key, value, revision, "
                                        "computer, user_name) VALUES('") +
                                p.key + "', " + p.valueSql + ", 1, 'x', 'x')");
  TestServer::Get().Admin(
      db_,
      "INSERT INTO vandrel.shared_settings(key, value, revision, computer, "
      "user_name) VALUES('laboratory/address', convert_to('г. Тверь, ул. Ленина, 5', "
      "'UTF8'), 1, 'x', 'x')");
  a_.SetSetting("archive/server", QStringLiteral("host=office"));
  EXPECT_EQ(Sync(a_), "");
  EXPECT_EQ(a_.Setting("laboratory/address"), QStringLiteral("г. Тверь, ул. Ленина, 5"));
  EXPECT_EQ(a_.Setting("archive/server"), QStringLiteral("host=office"));
  EXPECT_TRUE(a_.Setting(kLabName).isEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(a_.dir / "escape.txt"));
  const std::filesystem::path folder = a_.dir / "norms";
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

#ifdef VANDREL_SERVER_WINDOW_TESTS
// The window: an edit replaced by another computer's is said in a message, and a newer copy of
// the norm set in use judges from then on.
TEST_F(SharedSettingsTest, TheWindowSaysWhichEditWasReplacedAndJudgesByTheNewerSet) {
  REQUIRE_TEST_SERVER();
  ASSERT_TRUE(InitServer(
      TestServer::Get().Socket(db_ = TestServer::Get().CreateDatabase("t_window_shared"))));
  conninfo_ = TestServer::Get().Socket(db_);
  const Laptop window{dir_ / "w"};
  a_.dir = window.dir;
  WriteFile(window.Set(kSetName), SetText("1e6"));
  WriteFile(window.Set("norms/Опоры.txt"), "norm earth-10 = earth <= десять ; Опоры ВЛ ; ПУЭ\n");
  UserSettings settings(QString::fromStdString(window.Settings().string()));
  settings.SetValue(QString::fromLatin1(kLabName), QStringLiteral("ЭТЛ «Север»"));
  settings.SetValue(QStringLiteral("archive/server"), QString::fromStdString(conninfo_));
  State state;
  test::ScriptedDialogs dialogs;
  MainWindow mainWindow(state, dialogs, dir_ / "Documents");
  mainWindow.SetUserSettings(&settings);
  mainWindow.SetNormsFolder(window.dir / "norms");
  ASSERT_TRUE(mainWindow.UseNormSet(window.Set(kSetName)));
  ServerSync sync(settings, window.Archive());
  QSignalSpy finished(&sync, &ServerSync::Finished);
  mainWindow.SetServerSync(&sync);
  while (finished.count() < 1) finished.wait(1000);
  EXPECT_EQ(OnServer(kLabName), "ЭТЛ «Север»");
  // The set with an error is said once in a message, then kept in the status line's tip.
  ASSERT_EQ(dialogs.Texts().size(), 1u);
  EXPECT_EQ(
      dialogs.Texts()[0].rfind("Набор норм «Опоры.txt» не отправлен на сервер: Опоры.txt:1: ", 0),
      0u)
      << dialogs.Texts()[0];
  EXPECT_EQ(sync.Problem().toStdString(), dialogs.Texts()[0]);

  // Another laptop takes the items and edits them; then the window's user edits the name.
  const std::filesystem::path other = dir_ / "other.sqlite";
  ASSERT_TRUE(SyncArchive(other, conninfo_));
  const auto taken = TakeSharedUpdates(other);
  ASSERT_TRUE(taken);
  ASSERT_TRUE(SharedItemsApplied(other, taken->ToApply));
  ASSERT_TRUE(StageSharedItems(other, {{kLabName, "ЭТЛ «Восток»"}, {kSetName, SetText("3e6")}}));
  ASSERT_TRUE(SyncArchive(other, conninfo_));
  settings.SetValue(QString::fromLatin1(kLabName), QStringLiteral("ЭТЛ «Юг»"));
  sync.SyncNow();
  while (finished.count() < 2) finished.wait(1000);

  const auto texts = dialogs.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(
      texts[1].rfind("Ваше изменение названия лаборатории заменено более новым с компьютера «", 0),
      0u)
      << texts[1];
  EXPECT_EQ(settings.Value(QString::fromLatin1(kLabName)).toString(),
            QStringLiteral("ЭТЛ «Восток»"));
  EXPECT_EQ(ReadFile(window.Set(kSetName)), SetText("3e6"));
  const NormRef* panel = mainWindow.CurrentNormSet().Find("ins-panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ((*panel)->Bound.Low, 3e6);
  EXPECT_EQ(OnServer(kLabName), "ЭТЛ «Восток»");
}
#endif

TEST(SharedKeysTest, OnlyTheLaboratorysOwnItemsWithPortableNamesAreShared) {
  struct Case {
    const char* key;
    bool shared;
  };
  const Case cases[] = {
      {"laboratory/name", true},
      {"laboratory/address", true},
      {"laboratory/accreditation", true},
      {"laboratory/pin", false},
      {"calibration/MX-41_0007-0193/certificate", true},
      {"calibration/TG50-1_0001-0002/validUntil", true},
      {"calibration/MX-41_0007-0193/pin", false},
      {"calibration//certificate", false},
      {"calibration/a/b/certificate", false},
      {"norms/Мой набор.txt", true},
      {"norms/a.TXT", false},
      {"norms/.txt", false},
      {"norms/.hidden.txt", false},
      {"norms/sub/a.txt", false},
      {"norms/a:b.txt", false},
      {"norms/nul.txt", false},
      {"norms/COM1.txt", false},
      {"norms/COM10.txt", true},
      {"norms/a .txt", false},
      {"norms/\xD0.txt", false},  // cut UTF-8
      {"archive/server", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSharedKey(c.key), c.shared) << c.key;
}

}  // namespace
}  // namespace vandrel
