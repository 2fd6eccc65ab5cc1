// The sync of a local archive with the laboratory's server (the outbox pattern):
//   1. the local tombstones the server lacks go up;
//   2. the local reads the server lacks go up, a batch per transaction: each read is one row
//      with its cells and its verdicts packed (archive/SyncPayload.h), the batch copied (binary
//      COPY) into a temporary table and inserted from there, a read the server already has
//      changing nothing, so the network, not round trips or rows, sets the pace;
//   3. the server's reads above the last sequence number seen come down with their verdicts, a
//      batch per local transaction that also stores the new number (a read uploaded before
//      verdicts travelled is judged here by the built-in set);
//   4. the server's tombstones likewise, each removing its read here.
// Every step is idempotent, so a sync cut anywhere is run again and finishes.
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "archive/PgSchema.h"
#include "archive/Server.h"
#include "archive/SqliteDb.h"
#include "archive/SqliteSync.h"
#include "archive/SyncPayload.h"
#include "archive/SyncProtocols.h"
#include "archive/SyncShared.h"
#include "files/FileCalls.h"
#include "files/SystemErrors.h"

namespace vandrel {
namespace {

using sqlite::Statement;
using sqlite::Transaction;

using LocalDb = sqlite::SyncConnection;

struct Failure {
  Status status;
};

// Runs the four steps over one local and one server connection. It owns neither and keeps
// references to the server and options, so both must outlive it.
class Syncer {
 public:
  Syncer(sqlite3* db, std::string archive, pg::Connection& server, const SyncOptions& options)
      : db_(db), archive_(std::move(archive)), server_(server), options_(options) {}

  // The first failing step ends the run with its status. AfterStep runs after each batch that
  // found rows, never after the final empty one. Each upload batch marks its reads uploaded, so
  // that loop ends even when the server already had them all.
  Status Run(SyncCounts& counts) {
    if (Status s = UploadTombstones(counts); !s) return s;
    Step(SyncStep::UploadedTombstones);
    for (;;) {
      bool more = false;
      if (Status s = UploadReads(counts, more); !s) return s;
      if (!more) break;
      Step(SyncStep::UploadedReads);
    }
    for (;;) {
      bool more = false;
      if (Status s = DownloadReads(counts, more); !s) return s;
      if (!more) break;
      Step(SyncStep::DownloadedReads);
    }
    return DownloadTombstones(counts);
  }

 private:
  void Step(SyncStep step) {
    if (options_.AfterStep) options_.AfterStep(step);
  }

  static Status Broken(const std::string& reason) { return pg::SyncBroken(reason); }
  Status ServerBroken(const pg::Result& result) const {
    return pg::SyncServerBroken(server_, result);
  }
  Status LocalBroken(int code) const { return pg::SyncLocalBroken(archive_, code); }

  // BEGIN and the lock that orders writers; false when either failed.
  bool BeginWriting(pg::Result& failed) {
    pg::Result begin = server_.Exec("BEGIN");
    if (!begin.Ok()) {
      failed = std::move(begin);
      return false;
    }
    pg::Result lock = server_.Exec(pg::kLockChanges);
    if (!lock.Ok()) {
      failed = std::move(lock);
      return false;
    }
    return true;
  }

  // "{uuid,uuid,...}" of canonical UUID texts (checked, so that the literal holds nothing else).
  static std::string UuidArray(const std::vector<std::string>& uuids) {
    // A text that UuidBytes rejects is dropped, not reported; a list of one rejected text and two
    // valid ones gives "{valid1,valid2}", and a list with none valid gives "{}".
    std::string text = "{";
    for (const std::string& uuid : uuids) {
      if (pg::UuidBytes(uuid).empty()) continue;
      // A comma goes in only once something follows the opening brace.
      if (text.size() > 1) text += ',';
      text += uuid;
    }
    return text + "}";
  }

  // Every pending tombstone goes up at once, with no batch limit. They are marked uploaded locally
  // only after the server's COMMIT. A cut between the two leaves them pending, and the next run's
  // insert does nothing for them because of ON CONFLICT.
  Status UploadTombstones(SyncCounts& counts) {
    Statement pending(db_, "SELECT uuid FROM tombstones WHERE uploaded = 0");
    if (!pending.Prepared()) return LocalBroken(pending.PrepareCode());
    std::vector<std::string> uuids;
    int code;
    while ((code = pending.Step()) == SQLITE_ROW) uuids.push_back(pending.Bytes(0));
    if (code != SQLITE_DONE) return LocalBroken(code);
    if (uuids.empty()) return Status::Ok();
    pg::Result failed;
    if (!BeginWriting(failed)) return ServerBroken(failed);
    pg::Result inserted = server_.Exec(
        "INSERT INTO vandrel.tombstones(uuid, computer, user_name) "
        "SELECT u, $2, $3 FROM unnest($1::uuid[]) AS u ON CONFLICT (uuid) DO NOTHING",
        pg::Params().Text(UuidArray(uuids)).Text(sqlite::ComputerName()).Text(sqlite::UserName()));
    if (!inserted.Ok()) return ServerBroken(inserted);
    if (pg::Result commit = server_.Exec("COMMIT"); !commit.Ok()) return ServerBroken(commit);
    // Affected counts only the tombstones new to the server.
    counts.Uploaded += inserted.Affected();
    Statement done(db_, "UPDATE tombstones SET uploaded = 1 WHERE uuid = ?");
    if (!done.Prepared()) return LocalBroken(done.PrepareCode());
    // All the marks go into one local transaction.
    Transaction transaction(db_);
    if ((code = transaction.Begin()) != SQLITE_OK) return LocalBroken(code);
    for (const std::string& uuid : uuids) {
      done.BindText(1, uuid);
      if ((code = done.Step()) != SQLITE_DONE) return LocalBroken(code);
      done.Reset();
    }
    if ((code = transaction.Commit()) != SQLITE_OK) return LocalBroken(code);
    return Status::Ok();
  }

  struct Outgoing {
    int64_t id = 0;
    std::string uuid;
  };

  // Takes up to options_.UploadReads pending reads in id order. more is true whenever the batch is
  // not empty, even if none needed sending, because every read of the batch is marked uploaded at
  // the end.
  Status UploadReads(SyncCounts& counts, bool& more) {
    Statement pending(db_, "SELECT id, uuid FROM reads WHERE uploaded = 0 ORDER BY id LIMIT ?");
    if (!pending.Prepared()) return LocalBroken(pending.PrepareCode());
    pending.BindInt(1, options_.UploadReads);
    std::vector<Outgoing> batch;
    std::vector<std::string> uuids;
    int code;
    while ((code = pending.Step()) == SQLITE_ROW) {
      batch.push_back({pending.Int(0), pending.Bytes(1)});
      uuids.push_back(batch.back().uuid);
    }
    if (code != SQLITE_DONE) return LocalBroken(code);
    more = !batch.empty();
    if (batch.empty()) return Status::Ok();

    // What the server has already (a sync cut after its commit) is not sent again.
    pg::Result known =
        server_.Exec("SELECT uuid::text FROM vandrel.reads WHERE uuid = ANY($1::uuid[])",
                     pg::Params().Text(UuidArray(uuids)));
    // The server returns its UUIDs as text. They are compared below with the local canonical
    // lower-case texts.
    if (!known.Ok()) return ServerBroken(known);
    std::vector<std::string> have;
    have.reserve(static_cast<size_t>(known.Rows()));
    for (int row = 0; row < known.Rows(); ++row) have.emplace_back(known.Field(row, 0));

    // One row a read: its columns, its cells and its verdicts packed.
    pg::CopyWriter reads;
    int sending = 0;
    Statement read(db_,
                   "SELECT taken_at, model, serial1, serial2, bt_name, bt_address, source, "
                   "complete, computer, user_name FROM reads WHERE id = ?");
    if (!read.Prepared()) return LocalBroken(read.PrepareCode());
    sqlite::KeptRows kept(db_);
    if ((code = kept.PrepareCode()) != SQLITE_OK) return LocalBroken(code);
    for (const Outgoing& out : batch) {
      // Such a read is not sent, yet it is still marked uploaded below, because the marking loop
      // covers the whole batch.
      if (pg::UuidBytes(out.uuid).empty()) continue;  // never stored by this program
      if (std::find(have.begin(), have.end(), out.uuid) != have.end()) continue;
      read.BindInt(1, out.id);
      // When an id just listed has no row, this is reported as corruption.
      if ((code = read.Step()) != SQLITE_ROW)
        return LocalBroken(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
      // The 13 fields follow the up_reads columns: uuid, taken_at, six byte columns, complete,
      // computer, user_name, packed cells, packed verdicts.
      reads.BeginRow(13);
      reads.Uuid(out.uuid);
      reads.Int64(read.Int(0));
      for (int column = 1; column <= 6; ++column) reads.Bytes(read.Bytes(column));
      reads.Bool(read.Int(7) != 0);
      reads.Bytes(read.Bytes(8));
      reads.Bytes(read.Bytes(9));
      // The statement is reset before kept.Read, so it can be bound again for the next id.
      read.Reset();
      sync::ReadCells cells;
      sync::ReadVerdicts verdicts;
      if ((code = kept.Read(out.id, cells, verdicts)) != SQLITE_OK) return LocalBroken(code);
      reads.Bytes(sync::PackCells(cells));
      reads.Bytes(sync::PackVerdicts(verdicts));
      ++sending;
    }

    // When every read was known or skipped, nothing goes to the server, but the batch is still
    // marked below.
    if (sending > 0) {
      pg::Result failed;
      if (!BeginWriting(failed)) return ServerBroken(failed);
      // With ON COMMIT DROP the staging table lasts only for this transaction, so the next batch
      // can create it again and a cut sync leaves nothing behind.
      pg::Result temp = server_.Exec(
          "CREATE TEMP TABLE up_reads(uuid uuid, taken_at bigint, model bytea, serial1 bytea, "
          "serial2 bytea, bt_name text, bt_address text, source text, complete boolean, "
          "computer text, user_name text, packed_cells bytea, packed_verdicts bytea) "
          "ON COMMIT DROP");
      if (!temp.Ok()) return ServerBroken(temp);
      // Staged uncompressed, as the reads keep them: compressing megabytes per read on the way
      // through would cost the server more than the copy itself.
      pg::Result plain = server_.Exec(
          "ALTER TABLE up_reads ALTER COLUMN packed_cells SET STORAGE EXTERNAL, "
          "ALTER COLUMN packed_verdicts SET STORAGE EXTERNAL");
      if (!plain.Ok()) return ServerBroken(plain);
      // A failed CopyIn gives no result object, so an empty pg::Result goes to the error message.
      if (!server_.CopyIn("COPY up_reads FROM STDIN (FORMAT binary)",
                          pg::CopyData(reads.TakeRows())))
        return ServerBroken(pg::Result());
      // ON CONFLICT skips reads the server gained after the query for known UUIDs ran, so the
      // staged batch still commits.
      pg::Result inserted = server_.Exec(
          "INSERT INTO vandrel.reads(uuid, taken_at, model, serial1, serial2, bt_name, "
          "bt_address, source, complete, computer, user_name, packed_cells, packed_verdicts) "
          "SELECT * FROM up_reads ORDER BY taken_at ON CONFLICT (uuid) DO NOTHING");
      if (!inserted.Ok()) return ServerBroken(inserted);
      if (pg::Result commit = server_.Exec("COMMIT"); !commit.Ok()) return ServerBroken(commit);
      counts.Uploaded += inserted.Affected();
    }

    // Marking comes only after the server's COMMIT. If the sync is cut in between, the next run's
    // query for known UUIDs finds these reads and sends nothing again.
    Transaction transaction(db_);
    if ((code = transaction.Begin()) != SQLITE_OK) return LocalBroken(code);
    Statement done(db_, "UPDATE reads SET uploaded = 1 WHERE id = ?");
    if (!done.Prepared()) return LocalBroken(done.PrepareCode());
    for (const Outgoing& out : batch) {
      done.BindInt(1, out.id);
      if ((code = done.Step()) != SQLITE_DONE) return LocalBroken(code);
      done.Reset();
    }
    if ((code = transaction.Commit()) != SQLITE_OK) return LocalBroken(code);
    return Status::Ok();
  }

  // A missing key reads as 0, meaning nothing downloaded yet. code is SQLITE_OK whether the key
  // was found or missing; otherwise it holds the SQLite error and 0 is returned.
  int64_t Cursor(const char* key, int& code) {
    Statement value(db_, "SELECT value FROM sync_state WHERE key = ?");
    if (!value.Prepared()) {
      code = value.PrepareCode();
      return 0;
    }
    value.BindText(1, key);
    code = value.Step();
    if (code == SQLITE_ROW) {
      code = SQLITE_OK;
      return value.Int(0);
    }
    if (code == SQLITE_DONE) code = SQLITE_OK;
    return 0;
  }
  // max keeps the cursor from moving back: a stored 120 and a seq of 100 leave 120.
  int SetCursor(const char* key, int64_t seq) {
    Statement set(db_,
                  "INSERT INTO sync_state(key, value) VALUES(?1, ?2) "
                  "ON CONFLICT(key) DO UPDATE SET value = max(value, ?2)");
    if (!set.Prepared()) return set.PrepareCode();
    set.BindText(1, key);
    set.BindInt(2, seq);
    const int code = set.Step();
    return code == SQLITE_DONE ? SQLITE_OK : code;
  }
  // True when the local archive has the UUID as a read or a tombstone.
  bool Known(const std::string& uuid, int& code) {
    Statement known(db_,
                    "SELECT 1 FROM reads WHERE uuid = ?1 UNION ALL "
                    "SELECT 1 FROM tombstones WHERE uuid = ?1");
    if (!known.Prepared()) {
      code = known.PrepareCode();
      return false;
    }
    known.BindText(1, uuid);
    const int step = known.Step();
    code = step == SQLITE_ROW || step == SQLITE_DONE ? SQLITE_OK : step;
    return step == SQLITE_ROW;
  }

  struct Incoming {
    std::string uuid;
    ReadInfo info;
    sqlite::ReadOrigin origin;
    MeasurementStore store;
    bool packed = false;  // its cells came packed; else they are rows of objects and cells
    std::optional<sync::ReadVerdicts> verdicts;  // none: uploaded without its verdicts
  };

  // raw holds the server's UUID bytes; they are turned into canonical text to match
  // Incoming::uuid, then the batch is searched in order.
  static Incoming* Find(std::vector<Incoming>& wanted, std::string_view raw) {
    const std::string uuid = pg::UuidText(raw);
    for (Incoming& in : wanted)
      if (in.uuid == uuid) return &in;
    return nullptr;
  }

  // The wanted reads' packed cells and verdicts, in one query with binary results.
  Status FetchPacked(std::vector<Incoming>& wanted, const std::vector<std::string>& uuids) {
    pg::Result packed = server_.Exec(
        "SELECT uuid, packed_cells, packed_verdicts FROM vandrel.reads "
        "WHERE uuid = ANY($1::uuid[])",
        pg::Params().Text(UuidArray(uuids)), true);
    if (!packed.Ok()) return ServerBroken(packed);
    for (int row = 0; row < packed.Rows(); ++row) {
      Incoming* in = Find(wanted, packed.Field(row, 0));
      if (in == nullptr || packed.IsNull(row, 1)) continue;
      std::optional<sync::ReadCells> cells = sync::UnpackCells(packed.Field(row, 1));
      if (!packed.IsNull(row, 2)) in->verdicts = sync::UnpackVerdicts(packed.Field(row, 2));
      // Cells that do not unpack, or verdicts that are present but do not unpack, fail the whole
      // batch, so no partial read is stored.
      if (!cells || (!packed.IsNull(row, 2) && !in->verdicts))
        return Broken("сервер " + pg::ServerName(server_) + ": данные чтения " + in->uuid +
                      " повреждены");
      // Numbers outside 1..100 are dropped by the store's setters.
      for (const sync::ObjectRow& o : cells->Objects) in->store.SetObjectName(o.Object, o.Name);
      for (sync::CellRow& c : cells->Cells) {
        in->store.SetCellName(c.Object, c.Cell, std::move(c.Name));
        in->store.SetCellRecord(c.Object, c.Cell, std::move(c.Record));
      }
      in->packed = true;
    }
    return Status::Ok();
  }

  // The cells of reads uploaded before they travelled packed: rows of objects and cells.
  Status FetchRows(std::vector<Incoming>& wanted) {
    std::vector<std::string> uuids;
    for (const Incoming& in : wanted)
      if (!in.packed) uuids.push_back(in.uuid);
    if (uuids.empty()) return Status::Ok();
    const std::string array = UuidArray(uuids);
    pg::Result objects = server_.Exec(
        "SELECT read_uuid, object, name FROM vandrel.objects WHERE read_uuid = ANY($1::uuid[])",
        pg::Params().Text(array), true);
    if (!objects.Ok()) return ServerBroken(objects);
    for (int row = 0; row < objects.Rows(); ++row)
      if (Incoming* in = Find(wanted, objects.Field(row, 0)); in != nullptr && !in->packed)
        in->store.SetObjectName(static_cast<int>(objects.BinaryInt(row, 1)),
                                std::string(objects.Field(row, 2)));
    pg::Result cells = server_.Exec(
        "SELECT read_uuid, object, cell, name, record FROM vandrel.cells "
        "WHERE read_uuid = ANY($1::uuid[]) ORDER BY read_uuid",
        pg::Params().Text(array), true);
    if (!cells.Ok()) return ServerBroken(cells);
    Incoming* in = nullptr;
    std::string_view current;
    // Rows arrive grouped by read_uuid, so Find runs once per read, not once per cell; current
    // points into the result, which outlives the loop.
    for (int row = 0; row < cells.Rows(); ++row) {
      const std::string_view raw = cells.Field(row, 0);
      if (in == nullptr || raw != current) {
        in = Find(wanted, raw);
        current = raw;
      }
      if (in == nullptr || in->packed) continue;
      const int object = static_cast<int>(cells.BinaryInt(row, 1));
      const int cell = static_cast<int>(cells.BinaryInt(row, 2));
      in->store.SetCellName(object, cell, std::string(cells.Field(row, 3)));
      in->store.SetCellRecord(object, cell, std::string(cells.Field(row, 4)));
    }
    return Status::Ok();
  }

  // Handles one batch of at most options_.DownloadReads server reads past the cursor. The cursor
  // moves to the highest seq in the batch, even for reads skipped as known, so they are never
  // asked for again. more is true whenever the server returned rows.
  Status DownloadReads(SyncCounts& counts, bool& more) {
    int code = SQLITE_OK;
    const int64_t cursor = Cursor("reads", code);
    if (code != SQLITE_OK) return LocalBroken(code);
    pg::Result rows = server_.Exec(
        "SELECT uuid, seq, taken_at, model, serial1, serial2, bt_name, bt_address, source, "
        "complete, computer, user_name FROM vandrel.reads WHERE seq > $1 ORDER BY seq LIMIT $2",
        pg::Params().Int(cursor).Int(options_.DownloadReads), true);
    if (!rows.Ok()) return ServerBroken(rows);
    more = rows.Rows() > 0;
    if (!more) return Status::Ok();
    int64_t last = cursor;
    std::vector<Incoming> wanted;
    std::vector<std::string> uuids;
    for (int row = 0; row < rows.Rows(); ++row) {
      last = std::max(last, rows.BinaryInt(row, 1));
      const std::string uuid = pg::UuidText(rows.Field(row, 0));
      // Skips reads already kept here or removed here, since a tombstone means the read must not
      // come back. Known returns true only with code SQLITE_OK, so an error reaches the check
      // below.
      if (Known(uuid, code)) continue;
      if (code != SQLITE_OK) return LocalBroken(code);
      Incoming in;
      in.uuid = uuid;
      in.info.TakenAt = rows.BinaryInt(row, 2);
      in.info.Identity = {std::string(rows.Field(row, 3)), std::string(rows.Field(row, 4)),
                          std::string(rows.Field(row, 5))};
      in.info.BluetoothName = rows.Field(row, 6);
      in.info.BluetoothAddress = rows.Field(row, 7);
      // Any source text other than "file" counts as an instrument read.
      in.info.Source = rows.Field(row, 8) == "file" ? ReadSource::File : ReadSource::Instrument;
      // In binary results a boolean is one byte, 1 for true.
      in.info.Complete = rows.Field(row, 9) == std::string_view("\1", 1);
      // Uploaded is true, so a read that came from the server never enters the outbox.
      in.origin = {uuid, std::string(rows.Field(row, 10)), std::string(rows.Field(row, 11)), true};
      uuids.push_back(uuid);
      wanted.push_back(std::move(in));
    }
    if (!wanted.empty()) {
      if (Status s = FetchPacked(wanted, uuids); !s) return s;
      if (Status s = FetchRows(wanted); !s) return s;
    }
    // The inserts and the cursor move share one transaction, so a cut leaves neither and the same
    // batch is fetched again.
    Transaction transaction(db_);
    if ((code = transaction.Begin()) != SQLITE_OK) return LocalBroken(code);
    int64_t added = 0;
    for (const Incoming& in : wanted) {
      // Another sync of this archive (the window and the command line) may have taken it
      // meanwhile; inside the write transaction the answer holds.
      const bool taken = Known(in.uuid, code);
      if (code != SQLITE_OK) return LocalBroken(code);
      if (taken) continue;
      int64_t id = 0;
      // A read uploaded before verdicts travelled is judged here by the built-in set.
      code = sqlite::InsertRead(db_, in.info, in.store, BuiltInNormSet(), in.origin, id,
                                in.verdicts ? &*in.verdicts : nullptr);
      if (code != SQLITE_OK) return LocalBroken(code);
      ++added;
    }
    // The cursor moves even when nothing was added, for example in a batch of reads that were all
    // made here.
    if ((code = SetCursor("reads", last)) != SQLITE_OK) return LocalBroken(code);
    if ((code = transaction.Commit()) != SQLITE_OK) return LocalBroken(code);
    counts.Downloaded += added;
    return Status::Ok();
  }

  // Fetches every tombstone past the cursor in one result, with no LIMIT, and applies them in one
  // transaction. The query asks for text results, so seq is read with TextInt.
  Status DownloadTombstones(SyncCounts& counts) {
    int code = SQLITE_OK;
    const int64_t cursor = Cursor("tombstones", code);
    if (code != SQLITE_OK) return LocalBroken(code);
    pg::Result rows =
        server_.Exec("SELECT uuid::text, seq FROM vandrel.tombstones WHERE seq > $1 ORDER BY seq",
                     pg::Params().Int(cursor));
    if (!rows.Ok()) return ServerBroken(rows);
    if (rows.Rows() == 0) return Status::Ok();
    Transaction transaction(db_);
    if ((code = transaction.Begin()) != SQLITE_OK) return LocalBroken(code);
    Statement add(db_,
                  "INSERT OR IGNORE INTO tombstones(uuid, deleted_at, uploaded) "
                  "VALUES(?1, CAST(strftime('%s','now') AS INTEGER), 1)");
    Statement removeCells(
        db_, "DELETE FROM cells WHERE read_id IN (SELECT id FROM reads WHERE uuid = ?)");
    Statement removeObjects(
        db_, "DELETE FROM objects WHERE read_id IN (SELECT id FROM reads WHERE uuid = ?)");
    Statement removeRead(db_, "DELETE FROM reads WHERE uuid = ?");
    for (const Statement* s : {&add, &removeCells, &removeObjects, &removeRead})
      if (!s->Prepared()) return LocalBroken(s->PrepareCode());
    int64_t last = cursor;
    int64_t added = 0;
    for (int row = 0; row < rows.Rows(); ++row) {
      last = std::max(last, rows.TextInt(row, 1));
      const std::string uuid(rows.Field(row, 0));
      add.BindText(1, uuid);
      if ((code = add.Step()) != SQLITE_DONE) return LocalBroken(code);
      add.Reset();
      // Such a tombstone is not counted and removes nothing.
      if (sqlite3_changes(db_) == 0) continue;  // removed here, or seen before
      ++added;
      // Cells and objects are deleted before the read because their deletes find the read's id
      // through its UUID; once the read row is gone they would match nothing.
      for (Statement* remove : {&removeCells, &removeObjects, &removeRead}) {
        remove->BindText(1, uuid);
        if ((code = remove->Step()) != SQLITE_DONE) return LocalBroken(code);
        remove->Reset();
      }
    }
    if ((code = SetCursor("tombstones", last)) != SQLITE_OK) return LocalBroken(code);
    if ((code = transaction.Commit()) != SQLITE_OK) return LocalBroken(code);
    counts.Downloaded += added;
    return Status::Ok();
  }

  sqlite3* db_;
  std::string archive_;
  pg::Connection& server_;
  const SyncOptions& options_;
};

}  // namespace

// Opens the archive for batch writing, then connects and checks the server schema before any step,
// so AfterStep(Checked) means both sides are ready. After the reads and tombstones come the
// protocol register and the shared items, on the same two connections. The returned counts cover
// only reads and tombstones.
Result<SyncCounts> SyncArchive(const std::filesystem::path& archive, const std::string& conninfo,
                               const SyncOptions& options) {
  LocalDb local;
  if (Status opened = sqlite::OpenForSync(archive, local, true); !opened) return opened;
  pg::Connection server;
  if (Status connected = pg::Connect(server, conninfo); !connected) return connected;
  if (Status schema = pg::CheckSchema(server); !schema) return schema;
  if (options.AfterStep) options.AfterStep(SyncStep::Checked);
  SyncCounts counts;
  Syncer syncer(local.db, filecalls::ShownPath(archive), server, options);
  if (Status done = syncer.Run(counts); !done) return done;
  if (Status s = pg::UploadProtocolRegister(local.db, server, filecalls::ShownPath(archive)); !s)
    return s;
  if (Status shared = SyncSharedItems(local.db, server, filecalls::ShownPath(archive)); !shared)
    return shared;
  return counts;
}

// The outbox size is the pending reads plus the pending tombstones.
Result<int64_t> PendingUploads(const std::filesystem::path& archive) {
  LocalDb local;
  if (Status opened = sqlite::OpenForSync(archive, local, true); !opened) return opened;
  Statement count(local.db,
                  "SELECT (SELECT count(*) FROM reads WHERE uploaded = 0) + "
                  "(SELECT count(*) FROM tombstones WHERE uploaded = 0)");
  // A failure to prepare or to step gives the same I/O error naming the archive.
  if (!count.Prepared() || count.Step() != SQLITE_ROW)
    return Status::Error(StatusCode::kIoError,
                         "Не удалось прочитать архив «" + filecalls::ShownPath(archive) + "»");
  return count.Int(0);
}

}  // namespace vandrel
