#include "app/ServerSync.h"

#include <QDateTime>
#include <QThread>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "archive/Server.h"
#include "archive/SyncShared.h"
#include "files/FileCalls.h"
#include "link/SharedSettingsBridge.h"
#include "link/UserSettings.h"

namespace vandrel {
namespace {

constexpr const char* kServerKey = "archive/server";
constexpr const char* kLastSyncKey = "archive/lastSync";

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ServerSync::ServerSync(UserSettings& settings, std::filesystem::path archive, QObject* parent)
    : QObject(parent),
      settings_(settings),
      archive_(std::move(archive)),
      normSetFolder_(NormSetFolderOf(archive_)) {
  timer_.setInterval(kIntervalMinutes * 60 * 1000);
  connect(&timer_, &QTimer::timeout, this, &ServerSync::SyncNow);
  if (!Server().isEmpty()) {
    timer_.start();
    // From the event loop, so that the window's norm-set folder is known to the first sync too.
    QTimer::singleShot(0, this, &ServerSync::SyncNow);
  }
}

ServerSync::~ServerSync() {
  for (QThread* thread : checks_) {
    thread->wait();
    delete thread;
  }
  if (thread_ != nullptr) {
    thread_->wait();
    delete thread_;
  }
}

QString ServerSync::Server() const { return settings_.Value(kServerKey).toString().trimmed(); }

void ServerSync::SetServer(const QString& conninfo) {
  settings_.SetValue(kServerKey, conninfo.trimmed());
  settings_.Sync();
  if (Server().isEmpty()) {
    timer_.stop();
    status_.clear();
    problem_.clear();
    emit StatusChanged(status_);
    return;
  }
  timer_.start();
  SyncNow();
}

void ServerSync::SyncNow() {
  if (Server().isEmpty()) return;
  if (thread_ != nullptr) {
    again_ = true;
    return;
  }
  Start();
}

namespace {

// What a sync's thread hands back.
struct SyncOutcome {
  std::optional<Result<SyncCounts>> Counts;
  std::vector<std::string> Refused;  // shared items that may not go up, and why
  std::optional<Result<SharedUpdates>> Shared;
};

}  // namespace

void ServerSync::Start() {
  auto outcome = std::make_shared<SyncOutcome>();
  const std::string conninfo = Server().toStdString();
  // The settings and files are read here, on the window's thread; the archive and the server
  // are the thread's.
  SharedValues present = CollectSharedSettings(settings_, normSetFolder_);
  thread_ = QThread::create([outcome, conninfo, archive = archive_, present = std::move(present)] {
    // An archive that cannot be used is the sync's to report: it opens the same one.
    if (auto refused = StageSharedItems(archive, present)) outcome->Refused = *refused;
    outcome->Counts = SyncArchive(archive, conninfo);
    if (*outcome->Counts) outcome->Shared = TakeSharedUpdates(archive);
  });
  connect(thread_, &QThread::finished, this, [this, outcome] {
    thread_->deleteLater();
    thread_ = nullptr;
    const Result<SyncCounts>& result = *outcome->Counts;
    QStringList lines;
    if (outcome->Shared && *outcome->Shared) {
      for (const std::string& line : (*outcome->Shared)->Replaced) lines << FromUtf8(line);
      WriteShared(**outcome->Shared, lines);
    }
    if (result) {
      settings_.SetValue(kLastSyncKey, QDateTime::currentDateTimeUtc());
      settings_.Sync();
      QStringList refused;
      for (const std::string& line : outcome->Refused) refused << FromUtf8(line);
      // Kept in the status line's tip; said in a message only when it is news, not every few
      // minutes while the user mends the set.
      problem_ = refused.join(QLatin1Char('\n'));
      if (problem_ != refusedTold_) {
        refusedTold_ = problem_;
        lines << refused;
      }
    } else {
      problem_ = FromUtf8(result.status().message());
    }
    if (!lines.isEmpty()) emit SharedNotice(lines.join(QLatin1Char('\n')));
    ShowLastSync(result.ok());
    emit Finished();
    if (again_) {
      again_ = false;
      SyncNow();
    }
  });
  thread_->start();
}

void ServerSync::WriteShared(const SharedUpdates& updates, QStringList& lines) {
  const SharedValues& values = updates.ToApply;
  if (values.empty()) return;
  const std::filesystem::path& folder = normSetFolder_;
  std::vector<std::string> problems;
  const auto written =
      WriteSharedSettings(settings_, folder, values, updates.ReplacedKeys, problems);
  for (const std::string& line : problems) lines << FromUtf8(line);
  // A local write, as an archived read is: the values written are no longer to apply.
  if (vandrel::Status applied = SharedItemsApplied(archive_, written); !applied)
    lines << FromUtf8(applied.message());
  QList<QString> files;
  for (const auto& [key, value] : written) {
    if (key.rfind(kSharedNormSetPrefix, 0) == 0)
      files << FromUtf8(filecalls::PathText(
          folder /
          filecalls::PathFromText(std::string_view(key).substr(kSharedNormSetPrefix.size()))));
  }
  if (!files.isEmpty()) emit SharedWritten(files);
}

void ServerSync::ShowLastSync(bool reachable) {
  const QDateTime last = settings_.Value(kLastSyncKey).toDateTime();
  const QString when =
      last.isValid() ? last.toLocalTime().toString(QStringLiteral("dd.MM HH:mm")) : QString();
  if (reachable)
    status_ = QStringLiteral("Синхронизировано с сервером ") + when;
  else if (when.isEmpty())
    status_ = QStringLiteral("Сервер недоступен, синхронизации ещё не было");
  else
    status_ = QStringLiteral("Сервер недоступен, последняя синхронизация ") + when;
  emit StatusChanged(status_);
}

qint64 ServerSync::Pending() const {
  const auto pending = PendingUploads(archive_);
  return pending ? *pending : -1;
}

void ServerSync::Check(const QString& conninfo, std::function<void(bool, QString)> done) {
  auto outcome = std::make_shared<vandrel::Status>();
  QThread* thread = QThread::create(
      [outcome, text = conninfo.trimmed().toStdString()] { *outcome = CheckServer(text); });
  checks_.append(thread);
  connect(thread, &QThread::finished, this, [this, thread, outcome, done = std::move(done)] {
    checks_.removeOne(thread);
    thread->deleteLater();
    if (*outcome)
      done(true, QStringLiteral("Соединение установлено, архив на сервере в порядке"));
    else
      done(false, FromUtf8(outcome->message()));
  });
  thread->start();
}

}  // namespace vandrel
