// The window's sync with the server: its status-bar line, and a read made offline that goes up
// once the server is back.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include "TestServer.h"
#include "app/MainWindow.h"
#include "app/ProtocolDialog.h"
#include "app/ServerSync.h"
#include "archive/Archive.h"
#include "archive/Server.h"
#include "files/FileCalls.h"
#include "link/UserSettings.h"
#include "sim/EmulatorMemory.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/support/ScriptedDialogs.h"

namespace vandrel {
namespace {

using test::TestServer;

// The fixture adds nothing to test::ArchiveFolder, whose dir_, path_, Open() and InitServer the
// tests below use.
class ServerWindowTest : public test::ArchiveFolder {};

// Waits for the sync's next end (progress, not a clock: the spy's time-out only repeats).
void WaitForSync(QSignalSpy& finished, int count) {
  while (finished.count() < count) finished.wait(1000);
}

TEST_F(ServerWindowTest, StatusBarShowsTheServerAndAnOfflineReadGoesUpWhenItIsBack) {
  // Skips, rather than fails, when this run's PostgreSQL server could not be started.
  REQUIRE_TEST_SERVER();
  TestServer& server = TestServer::Get();
  const std::string db = server.CreateDatabase("t_window");
  const std::string conninfo = server.Socket(db);
  // The fresh database has to pass InitServer before any archive is synced to it.
  ASSERT_TRUE(InitServer(conninfo));
  {
    // The archive is opened in its own scope, so its handle is destroyed before the window and the
    // sync use the same archive.
    auto archive = Open();
    ASSERT_TRUE(archive);
    ReadInfo info;
    // This one read is stored only locally, so it is what Pending() counts as 1 until the upload.
    info.TakenAt = 1000;
    info.Identity = test::IdentityOf(sim::Model::Mx41);
    ASSERT_TRUE(
        archive->Add(info, test::StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1))));
  }

  UserSettings settings(QString::fromStdString((dir_ / "settings.ini").string()));
  // Nothing in this test listens on port 1 of the loopback address, so the first sync is bound to
  // end offline.
  settings.SetValue("archive/server", "host=127.0.0.1 port=1 dbname=lab user=nobody");
  State state;
  test::ScriptedDialogs dialogs;
  MainWindow window(state, dialogs, dir_ / "Documents");
  window.SetUserSettings(&settings);
  ServerSync sync(settings, path_);
  // The spy is created before SetServerSync, so no Finished signal from the sync's runs is missed.
  QSignalSpy finished(&sync, &ServerSync::Finished);
  window.SetServerSync(&sync);
  auto* line = window.findChild<QLabel*>("lbServer");
  ASSERT_NE(line, nullptr);

  // The first end is the failed attempt: the line says that no sync has happened yet, the tooltip
  // holds more text, and the read is still pending.
  WaitForSync(finished, 1);
  EXPECT_EQ(line->text(), QStringLiteral("Сервер недоступен, синхронизации ещё не было"));
  EXPECT_FALSE(line->toolTip().isEmpty());
  EXPECT_EQ(sync.Pending(), 1);

  // Pointing the sync at the real server leads to a second run, which uploads the read: the
  // server's reads table then has one row and nothing is pending.
  sync.SetServer(QString::fromStdString(conninfo));
  WaitForSync(finished, 2);
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Синхронизировано с сервером ")))
      << line->text().toStdString();
  EXPECT_EQ(server.Admin(db, "SELECT count(*) FROM vandrel.reads"), "1");
  EXPECT_EQ(sync.Pending(), 0);

  // Halt stops the server abruptly and SyncNow forces a third run that fails; Resume comes only
  // after that run has ended, so the line keeps the dd.mm hh:mm time of the last good sync.
  server.Halt();
  sync.SyncNow();
  WaitForSync(finished, 3);
  server.Resume();
  EXPECT_TRUE(line->text().contains(QRegularExpression(QStringLiteral(
      "^Сервер недоступен, последняя синхронизация \\d\\d\\.\\d\\d \\d\\d:\\d\\d$"))))
      << line->text().toStdString();
}

// The protocol dialog takes its number from the server while it answers and a provisional one
// when it does not, says which, and names the file after it.
TEST_F(ServerWindowTest, ProtocolDialogTakesTheServersNumberOrAProvisionalOne) {
  REQUIRE_TEST_SERVER();
  TestServer& server = TestServer::Get();
  const std::string conninfo = server.Socket(server.CreateDatabase("t_window_numbers"));
  ASSERT_TRUE(InitServer(conninfo));
  auto archive = Open();
  ASSERT_TRUE(archive);
  // Protocol numbers and file names carry the current year, so the expected texts are built from
  // it.
  const std::string year = std::to_string(QDate::currentDate().year());
  const struct {
    std::string server;
    std::string file;
    std::string note;
  } cases[] = {
      {conninfo, "Протокол 1-" + year + " изоляция.pdf",
       "Номер протокола 1/" + year + " получен с сервера лаборатории."},
      {"host=127.0.0.1 port=1 dbname=lab", "Протокол 1-" + year + "-Л изоляция.pdf",
       "Сервер лаборатории не выдал номер: протоколу дан временный номер 1/" + year + "-Л ("},
      {conninfo, "Протокол 2-" + year + " изоляция.pdf",
       "Номер протокола 2/" + year + " получен с сервера лаборатории."},
  };
  // The cases share one archive and one database in order: the server gives 1, the unreachable
  // server leads to a provisional 1/year-Л, and the server then gives 2.
  for (const auto& c : cases) {
    test::ScriptedDialogs dialogs;
    ProtocolDialog::Source source{
        sim::StoreOfMemory(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1)),
        test::IdentityOf(sim::Model::Mx41),
        1780000000,
        0,
        BuiltInNormSet(),
        c.server};
    ProtocolDialog dialog(std::move(source), *archive, dialogs, dir_, nullptr);
    // Clicking runs the whole write path; if nothing is written, the first scripted dialog's text
    // explains why.
    dialog.btWrite->click();
    ASSERT_EQ(dialog.Written().size(), 1u) << (dialogs.calls.empty() ? "" : dialogs.calls[0].text);
    EXPECT_EQ(filecalls::PathText(dialog.Written()[0].filename()), c.file);
    // The check is a prefix match because the provisional note goes on after "(" with text that is
    // not checked.
    EXPECT_TRUE(dialog.NumberNote().starts_with(c.note)) << dialog.NumberNote();
  }
}

}  // namespace
}  // namespace vandrel
