#include "cli/ServerCommands.h"

#include <cstdio>
#include <filesystem>

#include "archive/Archive.h"
#include "archive/Server.h"
#include "archive/SyncShared.h"
#include "cli/Commands.h"
#include "files/FileCalls.h"
#include "link/SharedSettingsBridge.h"
#include "link/UserSettings.h"

namespace vandrel::cli {
namespace {

// Exit code of a sync that broke off half way (running it again finishes it).
constexpr int kExitSyncBroken = 1;

void PrintError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// The laboratory's settings and norm sets as they are now, handed to the archive for the sync;
// the ones that may not go up are said on stderr. (An archive that cannot be used is the sync's
// to report.)
void StageShared(const std::filesystem::path& archive, const UserSettings& settings) {
  const auto refused =
      StageSharedItems(archive, CollectSharedSettings(settings, NormSetFolderOf(archive)));
  if (refused)
    for (const std::string& line : *refused) PrintError(line);
}

// The server's values written out, and each local edit they replaced said on stderr.
void FinishShared(const std::filesystem::path& archive, UserSettings& settings) {
  auto updates = TakeSharedUpdates(archive);
  if (!updates) {
    PrintError(updates.status().message());
    return;
  }
  std::vector<std::string> lines = updates->Replaced;
  const auto written = WriteSharedSettings(settings, NormSetFolderOf(archive), updates->ToApply,
                                           updates->ReplacedKeys, lines);
  if (Status applied = SharedItemsApplied(archive, written); !applied)
    lines.push_back(applied.message());
  for (const std::string& line : lines) PrintError(line);
}

}  // namespace

ServerCommands::ServerCommands(CLI::App* archive) {
  initServer_ = archive->add_subcommand(
      "init-server", "Создать или обновить архив лаборатории на сервере PostgreSQL");
  initServer_->add_option("--server", server_, "Строка соединения libpq или URI")->required();
  sync_ = archive->add_subcommand("sync", "Один раз синхронизировать архив с сервером лаборатории");
  sync_->add_option("--server", server_,
                    "Строка соединения libpq или URI (по умолчанию — из настроек)");
  sync_->add_option("--archive", archive_, "Файл архива (по умолчанию — архив пользователя)");
}

bool ServerCommands::Chosen() const { return initServer_->parsed() || sync_->parsed(); }

int ServerCommands::Run() { return initServer_->parsed() ? InitServer() : Sync(); }

int ServerCommands::InitServer() {
  const auto done = vandrel::InitServer(server_);
  if (!done) {
    PrintError(done.status().message());
    return kExitIoError;
  }
  std::fprintf(stderr, "%s\n", ServerInitText(*done).c_str());
  return kExitOk;
}

int ServerCommands::Sync() {
  const auto settings = UserSettings::OpenDefault();
  if (server_.empty()) server_ = settings->Value(kServerSettingsKey).toString().toStdString();
  if (server_.empty()) {
    PrintError(
        "Сервер архива не задан: укажите его параметром --server или в настройках программы.");
    return kExitIoError;
  }
  const std::filesystem::path path =
      archive_.empty() ? DefaultArchivePath() : filecalls::PathFromText(archive_);
  if (path.empty()) {
    PrintError(
        "Не найдена папка данных пользователя для архива: задайте его файл параметром "
        "--archive или переменной VANDREL_ARCHIVE.");
    return kExitIoError;
  }
  StageShared(path, *settings);
  const auto counts = SyncArchive(path, server_);
  if (counts) FinishShared(path, *settings);
  if (!counts) {
    PrintError(counts.status().message());
    return counts.status().code() == StatusCode::kUnusable ? kExitIoError : kExitSyncBroken;
  }
  std::printf("uploaded %lld, downloaded %lld\n", static_cast<long long>(counts->Uploaded),
              static_cast<long long>(counts->Downloaded));
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
