// The server schema (in a PostgreSQL schema of its own, "vandrel"):
//   schema_info      one row: the application's name and the schema version;
//   changes          the sequence that numbers every read and tombstone as it arrives;
//   reads            one row per read: its UUID, sequence number, time, identity, Bluetooth
//                    name and address, source, complete, and who made it (computer, user);
//   objects, cells   as in the local archive, keyed by the read's UUID; names and records are
//                    the store's code page 1251 bytes (bytea); they go in with their read in
//                    one transaction (no foreign key: its check per cell would cost more than
//                    the rest of an upload);
//   tombstones       the UUIDs of removed reads, numbered by the same sequence;
// version 2 adds:
//   protocol_counters, protocol_numbers   the last protocol number of each year and every
//                    number issued (with who took it), so that no two laptops share a number;
//   shared_settings  the laboratory's shared settings and norm sets, each with a revision;
// version 3 adds:
//   protocol_register  every laptop's register of protocols (archive/SyncProtocols.cpp);
// version 4 adds:
//   reads.packed_cells, reads.packed_verdicts   a read's object names and cells, and the
//                    verdicts it was judged with (with copies of their norms), each packed in
//                    one value (archive/SyncPayload.h): a read is one row, whatever its cells.
//                    Reads uploaded before have them NULL and keep their rows in objects and
//                    cells; they come down judged by the built-in norm set, as they did before.
// Everything is created or upgraded in one transaction by init-server; sync only checks it.
#include <array>

#include "archive/PgSchema.h"
#include "archive/Server.h"
#include "archive/SqliteSync.h"
#include "archive/SyncProtocols.h"
#include "files/SystemErrors.h"

namespace vandrel {
namespace {

constexpr const char* kApplication = "vandrel";

constexpr const char* kSchemaVersion1 = R"sql(
CREATE SCHEMA IF NOT EXISTS vandrel;
CREATE TABLE vandrel.schema_info(
  application text NOT NULL,
  version integer NOT NULL);
CREATE SEQUENCE vandrel.changes;
CREATE TABLE vandrel.reads(
  uuid uuid PRIMARY KEY,
  seq bigint NOT NULL UNIQUE DEFAULT nextval('vandrel.changes'),
  taken_at bigint NOT NULL,
  model bytea NOT NULL,
  serial1 bytea NOT NULL,
  serial2 bytea NOT NULL,
  bt_name text NOT NULL,
  bt_address text NOT NULL,
  source text NOT NULL,
  complete boolean NOT NULL,
  computer text NOT NULL,
  user_name text NOT NULL,
  uploaded_at timestamptz NOT NULL DEFAULT now());
CREATE INDEX reads_by_time ON vandrel.reads(taken_at);
CREATE TABLE vandrel.objects(
  read_uuid uuid NOT NULL,
  object smallint NOT NULL,
  name bytea NOT NULL,
  PRIMARY KEY(read_uuid, object));
CREATE INDEX objects_by_name ON vandrel.objects(name);
CREATE TABLE vandrel.cells(
  read_uuid uuid NOT NULL,
  object smallint NOT NULL,
  cell smallint NOT NULL,
  name bytea NOT NULL,
  record bytea NOT NULL,
  PRIMARY KEY(read_uuid, object, cell));
CREATE TABLE vandrel.tombstones(
  uuid uuid PRIMARY KEY,
  seq bigint NOT NULL UNIQUE DEFAULT nextval('vandrel.changes'),
  deleted_at timestamptz NOT NULL DEFAULT now(),
  computer text NOT NULL,
  user_name text NOT NULL);
INSERT INTO vandrel.schema_info(application, version) VALUES('vandrel', 1);
)sql";

constexpr const char* kMigrateTo2 = R"sql(
CREATE TABLE vandrel.protocol_counters(
  year integer PRIMARY KEY,
  last integer NOT NULL);
CREATE TABLE vandrel.protocol_numbers(
  year integer NOT NULL,
  number integer NOT NULL,
  issued_at timestamptz NOT NULL DEFAULT now(),
  computer text NOT NULL,
  user_name text NOT NULL,
  PRIMARY KEY(year, number));
CREATE TABLE vandrel.shared_settings(
  key text PRIMARY KEY,
  value bytea NOT NULL,
  revision bigint NOT NULL,
  computer text NOT NULL,
  user_name text NOT NULL,
  changed_at timestamptz NOT NULL DEFAULT now());
UPDATE vandrel.schema_info SET version = 2;
)sql";

// The packed values are kept as they come, uncompressed: compressing a megabyte per read would
// cost the server more than storing it.
constexpr const char* kMigrateTo4 = R"sql(
ALTER TABLE vandrel.reads ADD COLUMN packed_cells bytea, ADD COLUMN packed_verdicts bytea;
ALTER TABLE vandrel.reads ALTER COLUMN packed_cells SET STORAGE EXTERNAL,
  ALTER COLUMN packed_verdicts SET STORAGE EXTERNAL;
UPDATE vandrel.schema_info SET version = 4;
)sql";

// What the database holds where our schema goes.
struct Found {
  enum Kind { kAbsent, kOurs, kForeign } kind = kAbsent;
  int version = 0;
};

Status Unusable(const pg::Connection& connection, const std::string& reason) {
  return Status::Error(StatusCode::kUnusable,
                       "Сервер " + pg::ServerName(connection) + ": " + reason);
}

Status Failed(const pg::Connection& connection, const pg::Result& result) {
  const std::string message = result.Error();
  return Unusable(connection, pg::Reason(message.empty() ? connection.Error() : message));
}

Result<Found> Inspect(pg::Connection& connection) {
  pg::Result tables = connection.Exec(
      "SELECT c.relname FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f')",
      pg::Params().Text(kApplication));
  if (!tables.Ok()) return Failed(connection, tables);
  bool hasInfo = false;
  for (int row = 0; row < tables.Rows(); ++row)
    if (tables.Field(row, 0) == "schema_info") hasInfo = true;
  Found found;
  if (tables.Rows() == 0) return found;
  found.kind = Found::kForeign;
  if (!hasInfo) return found;
  pg::Result info = connection.Exec("SELECT application, version FROM vandrel.schema_info");
  if (!info.Ok()) return Failed(connection, info);
  if (info.Rows() != 1 || info.Field(0, 0) != kApplication) return found;
  found.kind = Found::kOurs;
  found.version = static_cast<int>(info.TextInt(0, 1));
  return found;
}

Status NotOurs(const pg::Connection& connection) {
  return Unusable(connection,
                  "схема «vandrel» в этой базе данных принадлежит другой программе; ничего не "
                  "изменено");
}

Status Newer(const pg::Connection& connection, int version) {
  return Unusable(connection, "архив создан более новой версией программы (версия схемы " +
                                  std::to_string(version) + "); ничего не изменено");
}

}  // namespace

namespace pg {

std::string Reason(const std::string& libpqMessage) {
  std::string original;
  for (char c : libpqMessage) {
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
    if (c == ' ' && (original.empty() || original.back() == ' ')) continue;
    original += c;
  }
  while (!original.empty() && original.back() == ' ') original.pop_back();
  const std::string reason = errors::LibraryMessageText(original);
  return reason.empty() ? original : reason + " (" + original + ")";
}

std::string ServerName(const Connection& connection) {
  PGconn* conn = connection.get();
  if (conn == nullptr) return "«?»";
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  const char* db = PQdb(conn);
  std::string text = "«";
  text += host != nullptr && *host != '\0' ? host : "localhost";
  if (port != nullptr && *port != '\0') text += std::string(":") + port;
  if (db != nullptr) text += std::string("/") + db;
  return text + "»";
}

Status SyncBroken(const std::string& reason) {
  return Status::Error(StatusCode::kIoError,
                       "Синхронизация прервана: " + reason +
                           "; переданное сохранено, запустите синхронизацию снова");
}

Status SyncServerBroken(const Connection& server, const Result& result) {
  std::string reason = result.Error();
  if (reason.empty()) reason = server.Error();
  return SyncBroken("сервер " + ServerName(server) + ": " + Reason(reason));
}

Status SyncLocalBroken(const std::string& archive, int sqliteCode) {
  return SyncBroken("архив «" + archive + "»: " + errors::SqliteText(sqliteCode));
}

Status Connect(Connection& connection, const std::string& conninfo) {
  if (connection.Open(conninfo)) return Status::Ok();
  return Status::Error(StatusCode::kUnusable, "Сервер " + ServerName(connection) +
                                                  " недоступен: " + Reason(connection.Error()));
}

Status CheckSchema(Connection& connection) {
  auto found = Inspect(connection);
  if (!found) return found.status();
  switch (found->kind) {
    case Found::kAbsent:
      return Unusable(connection,
                      "в базе данных нет архива результатов; создайте его командой "
                      "«vandrel-cli archive init-server»");
    case Found::kForeign:
      return NotOurs(connection);
    case Found::kOurs:
      break;
  }
  if (found->version > kServerSchemaVersion) return Newer(connection, found->version);
  if (found->version < kServerSchemaVersion)
    return Unusable(connection, "архив старой версии (версия схемы " +
                                    std::to_string(found->version) +
                                    "); обновите его командой «vandrel-cli archive init-server»");
  return Status::Ok();
}

}  // namespace pg

Result<ServerInit> InitServer(const std::string& conninfo) {
  pg::Connection connection;
  if (Status connected = pg::Connect(connection, conninfo); !connected) return connected;
  // One transaction: a refusal or a failure half way leaves the database as it was. The lock
  // keeps two init-servers from creating the schema at the same time.
  if (pg::Result begin = connection.Exec("BEGIN"); !begin.Ok()) return Failed(connection, begin);
  if (pg::Result lock = connection.Exec("SELECT pg_advisory_xact_lock(5642052, 0)"); !lock.Ok())
    return Failed(connection, lock);
  auto found = Inspect(connection);
  if (!found) return found.status();
  if (found->kind == Found::kForeign) return NotOurs(connection);
  if (found->version > kServerSchemaVersion) return Newer(connection, found->version);
  if (found->kind == Found::kOurs && found->version == kServerSchemaVersion) {
    connection.Exec("ROLLBACK");
    return ServerInit::UpToDate;
  }
  int version = found->kind == Found::kAbsent ? 0 : found->version;
  const ServerInit outcome = version == 0 ? ServerInit::Created : ServerInit::Upgraded;
  if (version == 0) {
    if (pg::Result r = connection.Exec(kSchemaVersion1); !r.Ok()) return Failed(connection, r);
    version = 1;
  }
  if (version == 1) {
    if (pg::Result r = connection.Exec(kMigrateTo2); !r.Ok()) return Failed(connection, r);
    version = 2;
  }
  if (version == 2) {
    if (pg::Result r = connection.Exec(pg::kAddProtocolRegister); !r.Ok())
      return Failed(connection, r);
    if (pg::Result r = connection.Exec("UPDATE vandrel.schema_info SET version = 3"); !r.Ok())
      return Failed(connection, r);
    version = 3;
  }
  if (version == 3) {
    if (pg::Result r = connection.Exec(kMigrateTo4); !r.Ok()) return Failed(connection, r);
    version = 4;
  }
  if (pg::Result commit = connection.Exec("COMMIT"); !commit.Ok())
    return Failed(connection, commit);
  return outcome;
}

std::string ServerInitText(ServerInit outcome) {
  const std::string version = std::to_string(kServerSchemaVersion);
  switch (outcome) {
    case ServerInit::Created:
      return "Архив на сервере создан (версия схемы " + version + ")";
    case ServerInit::Upgraded:
      return "Архив на сервере обновлён до версии схемы " + version;
    case ServerInit::UpToDate:
      break;
  }
  return "Архив на сервере уже версии " + version + ": ничего не изменено";
}

Status CheckServer(const std::string& conninfo) {
  pg::Connection connection;
  if (Status connected = pg::Connect(connection, conninfo); !connected) return connected;
  return pg::CheckSchema(connection);
}

Result<std::string> TakeServerProtocolNumber(const std::string& conninfo, int year,
                                             int boundSeconds) {
  pg::Connection connection;
  if (!connection.Open(conninfo, boundSeconds)) {
    return Status::Error(
        StatusCode::kUnusable,
        "Сервер " + pg::ServerName(connection) + " недоступен: " + pg::Reason(connection.Error()));
  }
  if (Status schema = pg::CheckSchema(connection); !schema) return schema;
  // The counter's row lock orders the takers; the number and its record commit together.
  pg::Result taken = connection.Exec(
      "WITH counter AS ("
      "  INSERT INTO vandrel.protocol_counters AS c(year, last) VALUES($1::integer, 1)"
      "  ON CONFLICT (year) DO UPDATE SET last = c.last + 1 RETURNING last) "
      "INSERT INTO vandrel.protocol_numbers(year, number, computer, user_name) "
      "SELECT $1::integer, last, $2, $3 FROM counter RETURNING number",
      pg::Params().Int(year).Text(sqlite::ComputerName()).Text(sqlite::UserName()));
  if (!taken.Ok() || taken.Rows() != 1) return Failed(connection, taken);
  return std::to_string(taken.TextInt(0, 0)) + "/" + std::to_string(year);
}

}  // namespace vandrel
