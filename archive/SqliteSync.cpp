#include "archive/SqliteSync.h"

#include <initializer_list>
#include <random>
#include <tuple>

#include "archive/PgDb.h"
#include "archive/SqliteDb.h"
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
  Statement verdict(db,
                    "INSERT OR IGNORE INTO verdicts(read_id, object, cell, item, quantity, value, "
                    "value_bound, verdict, norm) VALUES(?,?,?,?,?,?,?,?,?)");
  Statement failed(db,
                   "UPDATE reads SET failed = (SELECT count(*) FROM (SELECT DISTINCT object, cell "
                   "FROM verdicts WHERE read_id = ?1 AND verdict = ?2)) WHERE id = ?1");
  for (const Statement* s : {&norm, &verdict, &failed})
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
  constexpr int kMostItems = static_cast<int>(std::tuple_size_v<decltype(CellVerdicts::Items)>);
  for (const sync::VerdictRow& v : carried.Verdicts) {
    if (v.Object < 1 || v.Object > kObjectCount || v.Cell < 1 || v.Cell > kCellCount ||
        v.Item < 0 || v.Item >= kMostItems)
      continue;
    verdict.BindInt(1, id);
    verdict.BindInt(2, v.Object);
    verdict.BindInt(3, v.Cell);
    verdict.BindInt(4, v.Item);
    verdict.BindText(5, v.Quantity);
    verdict.BindDouble(6, v.Value);
    verdict.BindText(7, v.ValueBound);
    verdict.BindText(8, v.Verdict);
    if (v.Norm)
      verdict.BindInt(9, *v.Norm);
    else
      verdict.BindNull(9);
    if ((code = verdict.Step()) != SQLITE_DONE) return code;
    verdict.Reset();
  }
  failed.BindInt(1, id);
  failed.BindText(2, VerdictWord(VerdictKind::Fail));
  code = failed.Step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

KeptRows::KeptRows(sqlite3* db)
    : objects_(db, "SELECT object, name FROM objects WHERE read_id = ?"),
      cells_(db, "SELECT object, cell, name, record FROM cells WHERE read_id = ?"),
      norms_(db,
             "SELECT norm, id, quantity, bound, low, high, condition, volts, title, source "
             "FROM read_norms WHERE read_id = ?"),
      verdicts_(db,
                "SELECT object, cell, item, quantity, value, value_bound, verdict, norm "
                "FROM verdicts WHERE read_id = ?") {}

int KeptRows::PrepareCode() const {
  for (const Statement* s : {&objects_, &cells_, &norms_, &verdicts_})
    if (!s->Prepared()) return s->PrepareCode();
  return SQLITE_OK;
}

int KeptRows::Read(int64_t id, sync::ReadCells& cells, sync::ReadVerdicts& verdicts) {
  // Each statement is reset on every way out, so the next read starts clean.
  struct Resets {
    std::initializer_list<Statement*> statements;
    ~Resets() {
      for (Statement* s : statements) s->Reset();
    }
  } resets{{&objects_, &cells_, &norms_, &verdicts_}};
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
  verdicts_.BindInt(1, id);
  while ((code = verdicts_.Step()) == SQLITE_ROW) {
    sync::VerdictRow& v = verdicts.Verdicts.emplace_back();
    v.Object = static_cast<int>(verdicts_.Int(0));
    v.Cell = static_cast<int>(verdicts_.Int(1));
    v.Item = static_cast<int>(verdicts_.Int(2));
    v.Quantity = verdicts_.Bytes(3);
    v.Value = verdicts_.Double(4);
    v.ValueBound = verdicts_.Bytes(5);
    v.Verdict = verdicts_.Bytes(6);
    if (!verdicts_.IsNull(7)) v.Norm = verdicts_.Int(7);
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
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
