#include "app/ServerSync.h"

#include <QDateTime>
#include <QThread>
#include <memory>
#include <optional>

#include "archive/Server.h"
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
    : QObject(parent), settings_(settings), archive_(std::move(archive)) {
  timer_.setInterval(kIntervalMinutes * 60 * 1000);
  connect(&timer_, &QTimer::timeout, this, &ServerSync::SyncNow);
  if (!Server().isEmpty()) {
    timer_.start();
    SyncNow();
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

void ServerSync::Start() {
  auto outcome = std::make_shared<std::optional<Result<SyncCounts>>>();
  const std::string conninfo = Server().toStdString();
  thread_ = QThread::create(
      [outcome, conninfo, archive = archive_] { *outcome = SyncArchive(archive, conninfo); });
  connect(thread_, &QThread::finished, this, [this, outcome] {
    thread_->deleteLater();
    thread_ = nullptr;
    const Result<SyncCounts>& result = **outcome;
    if (result) {
      settings_.SetValue(kLastSyncKey, QDateTime::currentDateTimeUtc());
      settings_.Sync();
      problem_.clear();
    } else {
      problem_ = FromUtf8(result.status().message());
    }
    ShowLastSync(result.ok());
    emit Finished();
    if (again_) {
      again_ = false;
      SyncNow();
    }
  });
  thread_->start();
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
