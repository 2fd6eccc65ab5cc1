#include "archive/SqliteSync.h"

#include <initializer_list>
#include <random>
#include <tuple>

#include "archive/PgDb.h"
#include "archive/SqliteDb.h"
#include "archive/SqliteVerdicts.h"
#include "data/MeasurementStore.h"
#include "files/FileCalls.h"
#include "files/SystemErrors.h"
#include "norms/Verdict.h"

namespace vandrel::sqlite {

int MigrateToSyncSchema(sqlite3* db) {
  static constexpr const char* kMigrate = R"sql(
ALTER TABLE reads ADD COLUMN uuid TEXT NOT NULL DEFAULT '';
ALTER TABLE reads ADD COLUMN computer TEXT NOT NULL DEFAULT '';
ALTER TABLE reads ADD COLUMN user_name TEXT NOT NULL DEFAULT '';
ALTER TABLE reads ADD COLUMN uploaded INTEGER NOT NULL DEFAULT 0;
CREATE INDEX reads_to_upload ON reads(id) WHERE uploaded = 0;
CREATE TABLE tombstones(
  uuid TEXT PRIMARY KEY,
  deleted_at INTEGER NOT NULL,
  uploaded INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE sync_state(
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL) WITHOUT ROWID;
)sql";
  if (int code = Execute(db, kMigrate); code != SQLITE_OK) return code;
  Statement reads(db, "SELECT id FROM reads");
  Statement update(db, "UPDATE reads SET uuid = ? WHERE id = ?");
  for (const Statement* s : {&reads, &update})
    if (!s->Prepared()) return s->PrepareCode();
  int code;
  while ((code = reads.Step()) == SQLITE_ROW) {
    update.BindText(1, NewUuid());
    update.BindInt(2, reads.Int(0));
    if ((code = update.Step()) != SQLITE_DONE) return code;
    update.Reset();
  }
  if (code != SQLITE_DONE) return code;
  return Execute(db, "CREATE UNIQUE INDEX reads_by_uuid ON reads(uuid)");
}

int KeepCarriedVerdicts(sqlite3* db, int64_t id, const sync::ReadVerdicts& carried) {
  Statement norm(db,
                 "INSERT OR IGNORE INTO read_norms(read_id, norm, id, quantity, bound, low, high, "
                 "condition, volts, title, source) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  Statement failed(db, "UPDATE reads SET failed = ? WHERE id = ?");
  for (const Statement* s : {&norm, &failed})
    if (!s->Prepared()) return s->PrepareCode();
  int code;
  for (const sync::NormRow& n : carried.Norms) {
    norm.BindInt(1, id);
    norm.BindInt(2, n.Number);
    norm.BindText(3, n.Id);
    norm.BindText(4, n.Quantity);
    norm.BindText(5, n.Bound);
    norm.BindDouble(6, n.Low);
    norm.BindDouble(7, n.High);
    norm.BindText(8, n.Condition);
    norm.BindDouble(9, n.Volts);
    norm.BindText(10, n.Title);
    norm.BindText(11, n.Source);
    if ((code = norm.Step()) != SQLITE_DONE) return code;
    norm.Reset();
  }
  // A read from another program may need its rows put in order; ours come in order, and a full
  // read's 22,000 rows are not copied for nothing.
  const bool inOrder = VerdictRowsInOrder(carried.Verdicts);
  std::vector<sync::VerdictRow> ordered;
  if (!inOrder) {
    ordered = carried.Verdicts;
    OrderVerdictRows(ordered);
  }
  const std::vector<sync::VerdictRow>& rows = inOrder ? carried.Verdicts : ordered;
  if ((code = InsertObjectVerdicts(db, id, rows)) != SQLITE_OK) return code;
  // The cells with a failing verdict; rows are ordered, so a cell's rows are together.
  const std::string_view fail = VerdictWord(VerdictKind::Fail);
  int64_t failing = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Verdict != fail) continue;
    ++failing;
    while (i + 1 < rows.size() && rows[i + 1].Object == rows[i].Object &&
           rows[i + 1].Cell == rows[i].Cell)
      ++i;
  }
  failed.BindInt(1, failing);
  failed.BindInt(2, id);
  code = failed.Step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

KeptRows::KeptRows(sqlite3* db)
    : objects_(db, "SELECT object, name FROM objects WHERE read_id = ?"),
      cells_(db, "SELECT object, cell, name, record FROM cells WHERE read_id = ?"),
      norms_(db,
             "SELECT norm, id, quantity, bound, low, high, condition, volts, title, source "
             "FROM read_norms WHERE read_id = ?"),
      verdicts_(db) {}

int KeptRows::PrepareCode() const {
  for (const Statement* s : {&objects_, &cells_, &norms_})
    if (!s->Prepared()) return s->PrepareCode();
  return verdicts_.PrepareCode();
}

int KeptRows::Read(int64_t id, sync::ReadCells& cells, sync::ReadVerdicts& verdicts) {
  // Each statement is reset on every way out, so the next read starts clean.
  struct Resets {
    std::initializer_list<Statement*> statements;
    ~Resets() {
      for (Statement* s : statements) s->Reset();
    }
  } resets{{&objects_, &cells_, &norms_}};
  int code;
  objects_.BindInt(1, id);
  while ((code = objects_.Step()) == SQLITE_ROW)
    cells.Objects.push_back({static_cast<int>(objects_.Int(0)), objects_.Bytes(1)});
  if (code != SQLITE_DONE) return code;
  cells_.BindInt(1, id);
  while ((code = cells_.Step()) == SQLITE_ROW)
    cells.Cells.push_back({static_cast<int>(cells_.Int(0)), static_cast<int>(cells_.Int(1)),
                           cells_.Bytes(2), cells_.Bytes(3)});
  if (code != SQLITE_DONE) return code;
  norms_.BindInt(1, id);
  while ((code = norms_.Step()) == SQLITE_ROW)
    verdicts.Norms.push_back({norms_.Int(0), norms_.Bytes(1), norms_.Bytes(2), norms_.Bytes(3),
                              norms_.Double(4), norms_.Double(5), norms_.Bytes(6), norms_.Double(7),
                              norms_.Bytes(8), norms_.Bytes(9)});
  if (code != SQLITE_DONE) return code;
  return verdicts_.Read(id, verdicts.Verdicts);
}

int MigrateToSharedSchema(sqlite3* db) {
  // edited: 0 the value is the server's revision; 1 changed here since, to be uploaded; 2
  // changed here into something that may not be uploaded (a norm set with an error).
  // to_apply: 1 while the server's value has not been written to the setting or file yet.
  return Execute(db, R"sql(
CREATE TABLE shared_items(
  key TEXT PRIMARY KEY,
  value BLOB NOT NULL,
  revision INTEGER NOT NULL DEFAULT 0,
  edited INTEGER NOT NULL DEFAULT 0,
  to_apply INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE shared_notices(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL,
  computer TEXT NOT NULL,
  user_name TEXT NOT NULL);
)sql");
}

std::string NewUuid() {
  std::random_device random;
  std::string bytes(16, '\0');
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t r = random();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<char>((r >> (8 * k)) & 0xFF);
  }
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return pg::UuidText(bytes);
}

Status OpenForSync(const std::filesystem::path& path, SyncConnection& local, bool forBatches) {
  constexpr int kBusyTimeoutMs = 10000;
  auto archive = OpenArchive(path);
  if (!archive) return Status::Error(StatusCode::kUnusable, archive.status().message());
  if ((*archive)->ReadOnly())
    return Status::Error(StatusCode::kUnusable,
                         "Архив «" + filecalls::ShownPath(path) + "» доступен только для чтения");
  const std::string name = filecalls::PathText(path);
  const int flags =
      SQLITE_OPEN_READWRITE | (forBatches ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX);
  const int code = sqlite3_open_v2(name.c_str(), &local.db, flags, nullptr);
  if (code != SQLITE_OK)
    return Status::Error(StatusCode::kUnusable, "Не удалось открыть архив «" +
                                                    filecalls::ShownPath(path) +
                                                    "»: " + errors::SqliteText(code));
  sqlite3_busy_timeout(local.db, kBusyTimeoutMs);
  if (forBatches) {
    // As the archive's own connection: a commit survives a crash of the program without a sync
    // of the disk per commit. A batch of full reads is tens of megabytes: a cache that holds it
    // writes each page once, at the commit, instead of spilling pages half way.
    Execute(local.db, "PRAGMA synchronous = NORMAL");
    Execute(local.db, "PRAGMA cache_size = -65536");
  }
  return Status::Ok();
}

}  // namespace vandrel::sqlite
