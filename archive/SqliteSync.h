// What the sync with the laboratory's server keeps in the local SQLite archive (shared by the
// archive and the sync; not part of the archive's interface).
//
// Schema version 5 adds to the version before it:
//   reads.uuid       the read's UUID, the same on every computer; unique;
//   reads.computer, reads.user_name   who made the read (UTF-8);
//   reads.uploaded   1 once the server has the read (the outbox is the reads with 0);
//   tombstones       the UUIDs of removed reads, with uploaded as above, so that a read removed
//                    here is removed everywhere and a read removed elsewhere never comes back;
//   sync_state       the server sequence numbers downloaded so far.
// Schema version 7 adds the laboratory's shared items (norm sets, laboratory settings):
//   shared_items     each item's value as last seen here, the server's revision it is from or
//                    was edited from, and whether it waits to go up or to be written out;
//   shared_notices   edits made here that a newer one from another computer replaced, kept
//                    until the user is told.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/Archive.h"
#include "archive/SqliteDb.h"
#include "archive/SqliteVerdicts.h"
#include "archive/SyncPayload.h"

namespace vandrel::sqlite {

inline constexpr int kSyncSchemaVersion = 5;
// The archive version the sync's migration starts from.
inline constexpr int kVersionBeforeSync = 4;

// Brings an archive of kVersionBeforeSync to kSyncSchemaVersion (every existing read gets a
// UUID and counts as not uploaded); inside the caller's transaction. The SQLite code.
int MigrateToSyncSchema(sqlite3* db);

inline constexpr int kSharedSchemaVersion = 7;
// The archive version the shared items' migration starts from.
inline constexpr int kVersionBeforeShared = 6;
// Brings an archive of kVersionBeforeShared to kSharedSchemaVersion; inside the caller's
// transaction. The SQLite code.
int MigrateToSharedSchema(sqlite3* db);

// Where a read comes from.
struct ReadOrigin {
  std::string Uuid;      // canonical text, lower case
  std::string Computer;  // UTF-8
  std::string UserName;  // UTF-8
  bool Uploaded = false;
};

// Inserts a read, its object names and cells, and its verdicts (inside the caller's
// transaction); the SQLite code. The verdicts are the ones carried with the read when there are
// any (a read judged on another computer), else the cells judged by the set.
int InsertRead(sqlite3* db, const ReadInfo& info, const MeasurementStore& store,
               const NormSet& norms, const ReadOrigin& origin, int64_t& id,
               const sync::ReadVerdicts* carried = nullptr);

// Keeps verdicts carried with a read as they come: rows for cells outside the store's 1..100 or
// for more quantities than a cell has are left out, a row repeated is kept once, and the read's
// count of failing cells is counted from them. The SQLite code.
int KeepCarriedVerdicts(sqlite3* db, int64_t id, const sync::ReadVerdicts& carried);

// The rows of kept reads that travel with them to the server, read with statements prepared
// once for a whole batch.
class KeptRows {
 public:
  explicit KeptRows(sqlite3* db);
  // SQLITE_OK when every statement was prepared.
  int PrepareCode() const;
  // The read's object names, cells, verdicts and their norms; the SQLite code.
  int Read(int64_t id, sync::ReadCells& cells, sync::ReadVerdicts& verdicts);

 private:
  Statement objects_, cells_, norms_;
  KeptVerdictRows verdicts_;
};

// A new random (version 4) UUID.
std::string NewUuid();

// This computer's and user's names (UTF-8; empty when unknown).
std::string ComputerName();
std::string UserName();

// A connection of a sync step's own to the archive file, closed with it.
struct SyncConnection {
  sqlite3* db = nullptr;
  SyncConnection() = default;
  SyncConnection(const SyncConnection&) = delete;
  SyncConnection& operator=(const SyncConnection&) = delete;
  ~SyncConnection() { sqlite3_close_v2(db); }
};

// Opens the archive, brought to the present version by OpenArchive, on a connection of its own;
// kUnusable with the reason when it cannot be used or may only be read. forBatches: the
// connection is used by one thread only and writes batches of whole reads (no mutex per call,
// NORMAL synchronisation, a cache that holds a batch); otherwise it may be shared by threads.
Status OpenForSync(const std::filesystem::path& path, SyncConnection& local, bool forBatches);

}  // namespace vandrel::sqlite
