// The protocol register on the server: its table, its upload in the sync, and the office's list.
#include "archive/SyncProtocols.h"

#include <string>
#include <utility>
#include <vector>

#include "archive/PgSchema.h"
#include "archive/Server.h"
#include "archive/SqliteDb.h"
#include "files/SystemErrors.h"

namespace vandrel {
namespace pg {

// read_uuid: the read the protocol was made from, NULL for a data file (or a read removed before
// the sync). Final numbers are not unique here: an archive that numbered its protocols before it
// had a server may hold numbers the server's counter hands out too, and the office must see both.
const char* const kAddProtocolRegister = R"sql(
CREATE TABLE vandrel.protocol_register(
  uuid uuid PRIMARY KEY,
  year integer NOT NULL,
  number integer NOT NULL,
  provisional boolean NOT NULL,
  kind text NOT NULL,
  made_at bigint NOT NULL,
  customer text NOT NULL,
  site text NOT NULL,
  read_uuid uuid,
  path text NOT NULL,
  row_count integer NOT NULL,
  failed integer NOT NULL,
  computer text NOT NULL,
  user_name text NOT NULL,
  uploaded_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX protocol_register_by_number ON vandrel.protocol_register(year, number);
)sql";

namespace {

// One pending local entry, fully read before any server call is made; readUuid is the empty string
// when the protocol has no read, because the query's coalesce turns a missing join into ''.
struct Outgoing {
  std::string uuid;
  int64_t year = 0, number = 0;
  bool provisional = false;
  std::string kind;
  int64_t madeAt = 0;
  std::string customer, site, readUuid, path;
  int64_t rows = 0, failed = 0;
  std::string computer, user;
};

}  // namespace

// Reads every entry with uploaded = 0, inserts them all on the server inside one transaction, and
// marks them uploaded locally only after the server's COMMIT. If the local marking fails after
// that commit, the next sync sends the same entries again, and ON CONFLICT (uuid) DO NOTHING
// leaves the server's rows as they were.
Status UploadProtocolRegister(sqlite3* db, Connection& server, const std::string& archive) {
  const auto local = [&](int code) { return SyncLocalBroken(archive, code); };
  const auto remote = [&](const Result& result) { return SyncServerBroken(server, result); };
  sqlite::Statement pending(
      db,
      "SELECT p.uuid, p.year, p.number, p.provisional, p.kind, p.made_at, p.customer, p.site, "
      "coalesce(r.uuid, ''), p.path, p.row_count, p.failed, p.computer, p.user_name "
      "FROM protocols p LEFT JOIN reads r ON r.id = p.read_id WHERE p.uploaded = 0");
  if (!pending.Prepared()) return local(pending.PrepareCode());
  std::vector<Outgoing> entries;
  int code;
  while ((code = pending.Step()) == SQLITE_ROW) {
    Outgoing e;
    e.uuid = pending.Bytes(0);
    // Such a row is neither sent nor marked below, so it keeps uploaded = 0 and is skipped again
    // at every sync.
    if (UuidBytes(e.uuid).empty()) continue;  // never written by this program
    e.year = pending.Int(1);
    e.number = pending.Int(2);
    e.provisional = pending.Int(3) != 0;
    e.kind = pending.Bytes(4);
    e.madeAt = pending.Int(5);
    e.customer = pending.Bytes(6);
    e.site = pending.Bytes(7);
    e.readUuid = pending.Bytes(8);
    e.path = pending.Bytes(9);
    e.rows = pending.Int(10);
    e.failed = pending.Int(11);
    e.computer = pending.Bytes(12);
    e.user = pending.Bytes(13);
    entries.push_back(std::move(e));
  }
  if (code != SQLITE_DONE) return local(code);
  // With nothing pending there is no server round trip at all.
  if (entries.empty()) return Status::Ok();

  // All inserts share this transaction: an insert that fails returns before COMMIT, so none of
  // this batch is committed unless every insert succeeds.
  if (Result begin = server.Exec("BEGIN"); !begin.Ok()) return remote(begin);
  for (const Outgoing& e : entries) {
    Params params;
    params.Text(e.uuid).Int(e.year).Int(e.number).Text(e.provisional ? "true" : "false");
    params.Text(e.kind).Int(e.madeAt).Text(e.customer).Text(e.site);
    // An empty or unusable read uuid goes as SQL NULL, which the nullable read_uuid column takes
    // for a protocol without a read.
    if (UuidBytes(e.readUuid).empty())
      params.Null();
    else
      params.Text(e.readUuid);
    params.Text(e.path).Int(e.rows).Int(e.failed).Text(e.computer).Text(e.user);
    Result inserted = server.Exec(
        "INSERT INTO vandrel.protocol_register(uuid, year, number, provisional, kind, made_at, "
        "customer, site, read_uuid, path, row_count, failed, computer, user_name) "
        "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) "
        "ON CONFLICT (uuid) DO NOTHING",
        params);
    if (!inserted.Ok()) return remote(inserted);
  }
  if (Result commit = server.Exec("COMMIT"); !commit.Ok()) return remote(commit);

  // The local marking comes only after the server has committed, so an entry is never marked
  // uploaded while the server might lack it.
  sqlite::Transaction transaction(db);
  if ((code = transaction.Begin()) != SQLITE_OK) return local(code);
  sqlite::Statement done(db, "UPDATE protocols SET uploaded = 1 WHERE uuid = ?");
  if (!done.Prepared()) return local(done.PrepareCode());
  // Only the entries actually sent are marked; rows skipped above keep uploaded = 0.
  for (const Outgoing& e : entries) {
    done.BindText(1, e.uuid);
    if ((code = done.Step()) != SQLITE_DONE) return local(code);
    done.Reset();
  }
  if ((code = transaction.Commit()) != SQLITE_OK) return local(code);
  return Status::Ok();
}

}  // namespace pg

// Opens its own connection, checks the schema, and lists every register row with the newest year
// and number first. PostgreSQL sorts false before true, so under one number a final entry precedes
// provisional ones, which are then ordered by computer and time made.
Result<std::vector<ServerProtocolEntry>> ServerProtocols(const std::string& conninfo) {
  pg::Connection connection;
  if (Status connected = pg::Connect(connection, conninfo); !connected) return connected;
  if (Status schema = pg::CheckSchema(connection); !schema) return schema;
  pg::Result rows = connection.Exec(
      "SELECT p.number, p.year, p.kind, p.made_at, p.customer, p.site, "
      "coalesce(p.read_uuid::text, ''), p.path, p.row_count, p.failed, p.provisional, "
      "p.computer, p.user_name FROM vandrel.protocol_register p "
      "ORDER BY p.year DESC, p.number DESC, p.provisional, p.computer, p.made_at");
  if (!rows.Ok()) {
    const std::string message = rows.Error();
    // The text is the result's own error, or the connection's when the result carries none.
    return Status::Error(StatusCode::kUnusable,
                         "Сервер " + pg::ServerName(connection) + ": " +
                             pg::Reason(message.empty() ? connection.Error() : message));
  }
  std::vector<ServerProtocolEntry> entries;
  entries.reserve(static_cast<size_t>(rows.Rows()));
  for (int row = 0; row < rows.Rows(); ++row) {
    ServerProtocolEntry e;
    // Entry is filled by position, so this list must follow its member order; the member after
    // site gets 0, and column 6, the read uuid, goes to ReadUuid below instead.
    e.Entry = {static_cast<int>(rows.TextInt(row, 0)),
               static_cast<int>(rows.TextInt(row, 1)),
               std::string(rows.Field(row, 2)),
               rows.TextInt(row, 3),
               std::string(rows.Field(row, 4)),
               std::string(rows.Field(row, 5)),
               0,
               std::string(rows.Field(row, 7)),
               static_cast<int>(rows.TextInt(row, 8)),
               static_cast<int>(rows.TextInt(row, 9)),
               rows.Field(row, 10) == "t"};
    e.ReadUuid = rows.Field(row, 6);
    e.Computer = rows.Field(row, 11);
    e.UserName = rows.Field(row, 12);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace vandrel
