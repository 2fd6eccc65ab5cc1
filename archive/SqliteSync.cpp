#include "archive/SqliteSync.h"

#include <random>

#include "archive/PgDb.h"
#include "archive/SqliteDb.h"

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

}  // namespace vandrel::sqlite
