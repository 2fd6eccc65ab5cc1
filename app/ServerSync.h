// The window's sync with the laboratory's server: at start, after each archived read and every
// few minutes, in a thread of its own, so that the window never waits for the network. It reports
// through the event loop with one status line ("Сервер недоступен, последняя синхронизация
// 12.05 10:31" when the server does not answer).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>

class QThread;

namespace vandrel {

class UserSettings;
struct SharedUpdates;

class ServerSync : public QObject {
  Q_OBJECT

 public:
  // Syncs this archive file with the server named in the settings (none: nothing happens).
  ServerSync(UserSettings& settings, std::filesystem::path archive, QObject* parent = nullptr);
  // Waits for a sync under way (its connection gives up after a few seconds).
  ~ServerSync() override;

  // The connection string in the settings; empty when there is no server.
  QString Server() const;
  // Stores the connection string and syncs with it at once (empty: no more syncs).
  void SetServer(const QString& conninfo);

  // Syncs now, or once more after the sync under way.
  void SyncNow();
  bool Running() const { return thread_ != nullptr; }
  // The status line; empty when there is no server.
  const QString& Status() const { return status_; }
  // The full reason of the last failure; after a sync that succeeded, the shared items that
  // could not go up and why (empty when none).
  const QString& Problem() const { return problem_; }
  // How many reads and removals wait to be uploaded; -1 when the archive cannot be read.
  qint64 Pending() const;

  // The folder whose norm sets are shared (at first norms/ beside the archive).
  void SetNormSetFolder(std::filesystem::path folder) { normSetFolder_ = std::move(folder); }

  // Tests a connection in the background; done(ok, text) comes on this object's thread.
  void Check(const QString& conninfo, std::function<void(bool, QString)> done);

  // Minutes between syncs while the window is open.
  static constexpr int kIntervalMinutes = 5;

 signals:
  void StatusChanged(const QString& status);
  // One sync has ended (successfully or not).
  void Finished();
  // Lines the user must read: each edit of his that a newer one from another computer replaced,
  // and server values that could not be written here.
  void SharedNotice(const QString& text);
  // The sync wrote the server's values into these norm-set files (and the settings).
  void SharedWritten(const QList<QString>& normSetFiles);

 private:
  void Start();
  void ShowLastSync(bool reachable);
  // Writes the server's values into the settings and the norm-set files.
  void WriteShared(const SharedUpdates& updates, QStringList& lines);

  UserSettings& settings_;
  std::filesystem::path archive_;
  QThread* thread_ = nullptr;
  QList<QThread*> checks_;
  bool again_ = false;
  QTimer timer_;
  QString status_;
  QString problem_;
  std::filesystem::path normSetFolder_;
  QString refusedTold_;  // the shared items last said not to go up
};

}  // namespace vandrel
