// The archive in one SQLite file.
//
// Layout (schema version 9):
//   reads   one row per read: time, identity, Bluetooth name and address, source, complete, the
//           model family and the number of cells with a result (both kept for the list and the
//           history, so that neither has to decode records);
//   objects (read, object) -> object name, only names that are not empty; indexed by name, so
//           that the history of a measurement finds its objects without scanning every read;
//   cells   (read, object, cell) -> cell name and record, only cells with either;
//   read_norms (read, number) -> a copy of each norm the read's cells were judged by;
//   object_verdicts (read, object) -> the verdict of each quantity of the object's cells' records,
//           its value as the result text shows it and the number of its norm (none without one),
//           packed in one value per object (see SqliteVerdicts.h); the reads kept before version 9
//           have theirs in verdicts (read, object, cell, item), a row each.
//           reads.failed counts the cells with a failing verdict.
// Names, serial parts and records are BLOBs holding the store's code page 1251 bytes unchanged, so
// that an exported read is byte for byte the data file of the read.
//
//   protocols (year, number) -> kind, date, customer, site, read, path, row and failure counts:
//           the register of the protocols written (version 4);
//   protocol_numbers  year -> the last number given out, so that a number is never reused.
// Version 6 keeps provisional numbers (N/YYYY-Л, given while the laboratory's server could not
// be reached) beside the final ones: protocols gains the provisional flag (part of the key), a
// UUID, who wrote the protocol and whether the server has the entry; provisional_numbers is
// protocol_numbers of the provisional sequence. Version 7 keeps the laboratory's shared items
// (norm sets and settings, see SqliteSync.h).
//
// Version 1 had no family, no result count and no object-name index; version 2 kept no verdicts.
// Opening an older file for writing brings it to the present version; the reads of a version 2
// file are judged by the built-in norm set then.
// What the sync with the server adds (UUIDs, tombstones, the sync state) is described in
// archive/SqliteSync.h (version 5).
//
// Version 8 adds reads.sites: the read's object names, each folded to small letters and ё to е
// (FoldedCp1251; since version 9) and ended by a line feed, so that the list filters by customer
// site with one pass over the reads and no join; filled in for the existing reads by the migration.
// A file of a newer version is never changed.
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "archive/Archive.h"
#include "archive/SqliteDb.h"
#include "archive/SqliteSync.h"
#include "archive/SqliteVerdicts.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/FormatText.h"
#include "data/RecordDecode.h"
#include "files/FileCalls.h"
#include "files/SystemErrors.h"
#include "norms/Norms.h"
#include "norms/Verdict.h"

namespace vandrel {
namespace {

using sqlite::Execute;
using sqlite::Statement;
using sqlite::Transaction;

constexpr int kSchemaVersion = sqlite::kObjectVerdictsSchemaVersion;
// "VNDR": tells our archive from any other SQLite file.
constexpr int64_t kApplicationId = 0x564E4452;
// How long a writer waits for another one (the window and the command line at the same time).
constexpr int kBusyTimeoutMs = 10000;

constexpr const char* kSchemaVersion1 = R"sql(
CREATE TABLE reads(
  id INTEGER PRIMARY KEY,
  taken_at INTEGER NOT NULL,
  model BLOB NOT NULL,
  serial1 BLOB NOT NULL,
  serial2 BLOB NOT NULL,
  bt_name TEXT NOT NULL,
  bt_address TEXT NOT NULL,
  source TEXT NOT NULL,
  complete INTEGER NOT NULL);
CREATE INDEX reads_by_time ON reads(taken_at, id);
CREATE TABLE objects(
  read_id INTEGER NOT NULL,
  object INTEGER NOT NULL,
  name BLOB NOT NULL,
  PRIMARY KEY(read_id, object)) WITHOUT ROWID;
CREATE TABLE cells(
  read_id INTEGER NOT NULL,
  object INTEGER NOT NULL,
  cell INTEGER NOT NULL,
  name BLOB NOT NULL,
  record BLOB NOT NULL,
  PRIMARY KEY(read_id, object, cell)) WITHOUT ROWID;
)sql";

// From version 1 to 2; the family and result count of the existing reads are filled in after.
constexpr const char* kMigrateTo2 = R"sql(
ALTER TABLE reads ADD COLUMN family INTEGER NOT NULL DEFAULT 0;
ALTER TABLE reads ADD COLUMN results INTEGER NOT NULL DEFAULT 0;
CREATE INDEX objects_by_name ON objects(name, read_id, object);
)sql";

// From version 2 to 3; the verdicts of the existing reads are filled in after.
constexpr const char* kMigrateTo3 = R"sql(
ALTER TABLE reads ADD COLUMN failed INTEGER NOT NULL DEFAULT 0;
CREATE TABLE read_norms(
  read_id INTEGER NOT NULL,
  norm INTEGER NOT NULL,
  id TEXT NOT NULL,
  quantity TEXT NOT NULL,
  bound TEXT NOT NULL,
  low REAL NOT NULL,
  high REAL NOT NULL,
  condition TEXT NOT NULL,
  volts REAL NOT NULL,
  title TEXT NOT NULL,
  source TEXT NOT NULL,
  PRIMARY KEY(read_id, norm)) WITHOUT ROWID;
CREATE TABLE verdicts(
  read_id INTEGER NOT NULL,
  object INTEGER NOT NULL,
  cell INTEGER NOT NULL,
  item INTEGER NOT NULL,
  quantity TEXT NOT NULL,
  value REAL NOT NULL,
  value_bound TEXT NOT NULL,
  verdict TEXT NOT NULL,
  norm INTEGER,
  PRIMARY KEY(read_id, object, cell, item)) WITHOUT ROWID;
)sql";

// From version 6 to 7; the site names of the existing reads are filled in after.
constexpr const char* kMigrateTo8 = R"sql(
ALTER TABLE reads ADD COLUMN sites BLOB NOT NULL DEFAULT X'';
)sql";

// Ends each name of a site list (a name read from an instrument has no line feed in it).
constexpr char kSiteEnd = '\n';

// The words the verdict tables keep for the enumerations, so that a file outlives any
// renumbering of them.
constexpr std::array<std::string_view, 3> kBoundKindWords{"at-least", "at-most", "range"};
constexpr std::array<std::string_view, 3> kConditionWords{"", "U<=", "U>"};
constexpr std::array<std::string_view, 4> kValueBoundWords{"exact", "above", "below", "none"};
constexpr std::array<VerdictKind, 3> kVerdictKinds{VerdictKind::None, VerdictKind::Pass,
                                                   VerdictKind::Fail};

template <typename Enum, size_t N>
std::string_view WordOf(const std::array<std::string_view, N>& words, Enum value) {
  const auto index = static_cast<size_t>(value);
  return index < N ? words[index] : words[0];
}
// The enumerator of a word; the first one for a word this version does not know.
template <typename Enum, size_t N>
Enum FromWord(const std::array<std::string_view, N>& words, std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<Enum>(i);
  }
  return static_cast<Enum>(0);
}
VerdictKind VerdictFromWord(std::string_view word) {
  for (const VerdictKind kind : kVerdictKinds) {
    if (VerdictWord(kind) == word) return kind;
  }
  return VerdictKind::None;
}

// Inserts the verdicts of a kept read and each norm they were judged by (once per read).
int KeepVerdicts(sqlite3* db, ReadId id, const StoreVerdicts& verdicts) {
  Statement norm(db,
                 "INSERT INTO read_norms(read_id, norm, id, quantity, bound, low, high, condition, "
                 "volts, title, source) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
  Statement failed(db, "UPDATE reads SET failed = ? WHERE id = ?");
  for (const Statement* st : {&norm, &failed})
    if (!st->Prepared()) return st->PrepareCode();
  std::vector<const Norm*> kept;
  std::vector<sync::VerdictRow> rows;
  int code = SQLITE_OK;
  for (int o = 1; o <= kObjectCount; ++o) {
    for (int c = 1; c <= kCellCount; ++c) {
      int item = 0;
      for (const Verdict& v : verdicts.Cell(o, c)) {
        sync::VerdictRow& row = rows.emplace_back();
        row.Object = o;
        row.Cell = c;
        row.Item = item++;
        row.Quantity = QuantityWord(v.Judged);
        row.Value = v.Value.Bound == ValueBound::None ? 0 : v.Value.Value;
        row.ValueBound = WordOf(kValueBoundWords, v.Value.Bound);
        row.Verdict = VerdictWord(v.Kind);
        if (!v.By) continue;
        size_t number = 0;
        while (number < kept.size() && kept[number] != v.By.get()) ++number;
        if (number == kept.size()) {
          kept.push_back(v.By.get());
          const Norm& n = *v.By;
          norm.BindInt(1, id);
          norm.BindInt(2, static_cast<int64_t>(number));
          norm.BindText(3, n.Id);
          norm.BindText(4, QuantityWord(n.Judges));
          norm.BindText(5, WordOf(kBoundKindWords, n.Bound.Kind));
          norm.BindDouble(6, n.Bound.Low);
          norm.BindDouble(7, n.Bound.High);
          norm.BindText(8, WordOf(kConditionWords, n.Condition.Test));
          norm.BindDouble(9, n.Condition.Volts);
          norm.BindText(10, n.Title);
          norm.BindText(11, n.Source);
          if ((code = norm.Step()) != SQLITE_DONE) return code;
          norm.Reset();
        }
        row.Norm = static_cast<int64_t>(number);
      }
    }
  }
  if ((code = sqlite::InsertObjectVerdicts(db, id, rows)) != SQLITE_OK) return code;
  failed.BindInt(1, verdicts.FailingCellsTotal());
  failed.BindInt(2, id);
  if ((code = failed.Step()) != SQLITE_DONE) return code;
  return SQLITE_OK;
}

// The columns of a kept norm, from the given one on: id, quantity, bound, low, high, condition,
// volts, title, source. Null for a verdict without a norm (a NULL id).
NormRef NormOfRow(const Statement& row, int first) {
  if (row.IsNull(first)) return nullptr;
  Norm norm;
  norm.Id = row.Bytes(first);
  norm.Judges = QuantityFromWord(row.Bytes(first + 1)).value_or(Quantity::Insulation);
  norm.Bound = {FromWord<BoundKind>(kBoundKindWords, row.Bytes(first + 2)), row.Double(first + 3),
                row.Double(first + 4)};
  norm.Condition = {FromWord<VoltageTest>(kConditionWords, row.Bytes(first + 5)),
                    row.Double(first + 6)};
  norm.Title = row.Bytes(first + 7);
  norm.Source = row.Bytes(first + 8);
  return std::make_shared<const Norm>(std::move(norm));
}

// A kept verdict row as the verdict it stands for.
Verdict VerdictOfRow(const sync::VerdictRow& row, NormRef norm) {
  Verdict v;
  v.Judged = QuantityFromWord(row.Quantity).value_or(Quantity::Insulation);
  v.Value = {row.Value, FromWord<ValueBound>(kValueBoundWords, row.ValueBound)};
  v.Kind = VerdictFromWord(row.Verdict);
  v.By = std::move(norm);
  return v;
}

// From version 3 to 4: the protocol register.
constexpr const char* kMigrateTo4 = R"sql(
CREATE TABLE protocols(
  year INTEGER NOT NULL,
  number INTEGER NOT NULL,
  kind TEXT NOT NULL,
  made_at INTEGER NOT NULL,
  customer TEXT NOT NULL,
  site TEXT NOT NULL,
  read_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  row_count INTEGER NOT NULL,
  failed INTEGER NOT NULL,
  PRIMARY KEY(year, number)) WITHOUT ROWID;
CREATE TABLE protocol_numbers(
  year INTEGER PRIMARY KEY,
  last INTEGER NOT NULL);
)sql";

// From version 5 to 6: provisional numbers, and the register's entries made ready for the server
// (their UUIDs and computers are filled in by MigrateProtocolRegister).
constexpr int kVersionBeforeProvisional = 5;
constexpr const char* kMigrateTo6 = R"sql(
CREATE TABLE protocols_6(
  year INTEGER NOT NULL,
  number INTEGER NOT NULL,
  provisional INTEGER NOT NULL,
  kind TEXT NOT NULL,
  made_at INTEGER NOT NULL,
  customer TEXT NOT NULL,
  site TEXT NOT NULL,
  read_id INTEGER NOT NULL,
  path TEXT NOT NULL,
  row_count INTEGER NOT NULL,
  failed INTEGER NOT NULL,
  uuid TEXT NOT NULL,
  computer TEXT NOT NULL,
  user_name TEXT NOT NULL,
  uploaded INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(year, provisional, number)) WITHOUT ROWID;
INSERT INTO protocols_6(year, number, provisional, kind, made_at, customer, site, read_id, path,
                        row_count, failed, uuid, computer, user_name)
  SELECT year, number, 0, kind, made_at, customer, site, read_id, path, row_count, failed, '',
         '', '' FROM protocols;
DROP TABLE protocols;
ALTER TABLE protocols_6 RENAME TO protocols;
CREATE TABLE provisional_numbers(
  year INTEGER PRIMARY KEY,
  last INTEGER NOT NULL);
)sql";

// The register's step from version 5 to 6, inside the caller's transaction; the SQLite code.
// The protocols written so far were written on this computer, as far as anyone can know.
int MigrateProtocolRegister(sqlite3* db) {
  if (int code = Execute(db, kMigrateTo6); code != SQLITE_OK) return code;
  Statement entries(db, "SELECT year, number FROM protocols");
  Statement update(db,
                   "UPDATE protocols SET uuid = ?, computer = ?, user_name = ? "
                   "WHERE year = ? AND number = ? AND provisional = 0");
  for (const Statement* s : {&entries, &update})
    if (!s->Prepared()) return s->PrepareCode();
  const std::string computer = sqlite::ComputerName();
  const std::string user = sqlite::UserName();
  std::vector<std::pair<int64_t, int64_t>> keys;
  int code;
  while ((code = entries.Step()) == SQLITE_ROW) keys.emplace_back(entries.Int(0), entries.Int(1));
  if (code != SQLITE_DONE) return code;
  for (const auto& [year, number] : keys) {
    update.BindText(1, sqlite::NewUuid());
    update.BindText(2, computer);
    update.BindText(3, user);
    update.BindInt(4, year);
    update.BindInt(5, number);
    if ((code = update.Step()) != SQLITE_DONE) return code;
    update.Reset();
  }
  return Execute(db, "CREATE UNIQUE INDEX protocols_by_uuid ON protocols(uuid)");
}

// The family as stored: 0 none, 1 earth, 2 insulation.
int64_t FamilyCode(ResultDecoder family) {
  switch (family) {
    case ResultDecoder::Earth:
      return 1;
    case ResultDecoder::Insulation:
      return 2;
    case ResultDecoder::None:
      break;
  }
  return 0;
}

ReadSource SourceFromText(std::string_view text) {
  return text == "file" ? ReadSource::File : ReadSource::Instrument;
}

bool HasResult(ResultDecoder family, std::string_view record) {
  if (family == ResultDecoder::None || record.empty()) return false;
  RecordWork work;
  return DecodeRecord(record, work);
}

int CountResults(ResultDecoder family, const MeasurementStore& store) {
  if (family == ResultDecoder::None) return 0;
  int count = 0;
  for (int object = 1; object <= kObjectCount; ++object)
    for (const Cells_t& cell : store.Object(object).Cells)
      if (HasResult(family, cell.Record)) ++count;
  return count;
}

std::string Shown(const std::filesystem::path& path) { return filecalls::ShownPath(path); }

bool IsCorruption(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The system's errno behind a failed call of db, where SQLite kept one.
int SystemErrno(sqlite3* db) { return db != nullptr ? sqlite3_system_errno(db) : 0; }

// A failure for lack of space: SQLite's own, or an I/O error the system gave as ENOSPC.
bool IsLackOfSpace(sqlite3* db, int code) {
  return (code & 0xFF) == SQLITE_FULL ||
         ((code & 0xFF) == SQLITE_IOERR && SystemErrno(db) == ENOSPC);
}

// "WHAT «PATH»: REASON" with the reason in the program's language; SQLite's own text (and the
// system's errno) only as the detail.
Status SqliteFailure(std::string_view what, const std::filesystem::path& path, sqlite3* db,
                     int code) {
  const int systemErrno = SystemErrno(db);
  std::string detail = sqlite3_errstr(code);
  if (systemErrno != 0) detail += " (errno " + std::to_string(systemErrno) + ")";
  return Status::Error(StatusCode::kIoError, std::string(what) + " «" + Shown(path) +
                                                 "»: " + errors::SqliteText(code, systemErrno))
      .WithDetail(std::move(detail));
}

// SQLite's own check of the file's structure (pages, cells, indexes), without the slower
// comparison of indexes with their tables.
bool QuickCheckPasses(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check(1)");
  if (!check.Prepared()) return false;
  return check.Step() == SQLITE_ROW && check.Bytes(0) == "ok";
}

class SqliteArchive final : public Archive {
 public:
  // privateCopy: a folder of this process's own that holds the copy db reads (an archive with
  // its WAL in a folder that may not be written); removed when the archive is closed.
  // noSpace: opened read-only because the disk is full.
  SqliteArchive(sqlite3* db, std::filesystem::path path, bool readOnly, bool noSpace,
                std::filesystem::path privateCopy)
      : db_(db),
        path_(std::move(path)),
        readOnly_(readOnly),
        noSpace_(noSpace),
        privateCopy_(std::move(privateCopy)) {}
  ~SqliteArchive() override {
    sqlite3_close_v2(db_);
    if (!privateCopy_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(privateCopy_, ignored);
    }
  }

  std::string Location() const override { return Shown(path_); }
  bool ReadOnly() const override { return readOnly_; }
  std::string ReadOnlyReason() const override {
    return noSpace_ ? errors::ErrnoText(ENOSPC) : std::string();
  }

  Result<ReadId> Add(const ReadInfo& info, const MeasurementStore& store) override;
  Result<std::vector<ReadSummary>> List(const ReadFilter& filter) override;
  Result<StoredRead> Get(ReadId id) override;
  Status Remove(ReadId id) override;
  Result<std::vector<HistoryPoint>> Trend(const TrendQuery& query) override;
  Result<ReadId> AddJudged(const ReadInfo& info, const MeasurementStore& store,
                           const NormSet& norms) override;
  Result<StoreVerdicts> KeptVerdicts(ReadId id) override;

  Result<int> NextProtocolNumber(int year) override;
  Result<bool> ProtocolNumberUsed(int number, int year) override;
  Status AddProtocol(const ProtocolEntry& entry) override;
  Result<std::vector<ProtocolEntry>> Protocols() override;
  Result<int> NextProvisionalNumber(int year) override;
  Result<bool> ProvisionalNumberUsed(int number, int year) override;
  Status SpendProtocolNumber(int number, int year) override;

 private:
  Result<int> NextNumber(int year, bool provisional);
  Result<bool> NumberUsed(int number, int year, bool provisional);

  // A failed SQLite call as the layers report it: corruption as kUnusable, the rest as kIoError.
  // Once damage has been seen the file is not written again, so that nothing is built on it. A
  // read that failed for another reason may have met damage SQLite does not call so (a file cut
  // short): the quick check decides.
  Status Failure(const char* what, int code) {
    if (IsCorruption(code) ||
        ((code & 0xFF) == SQLITE_IOERR && !IsLackOfSpace(db_, code) && !QuickCheckPasses(db_))) {
      damaged_ = true;
      return Damaged();
    }
    return SqliteFailure(what, path_, db_, code);
  }
  Status Damaged() const {
    return Status::Error(StatusCode::kUnusable,
                         "Архив «" + Shown(path_) + "» повреждён; файл оставлен без изменений");
  }
  Status WriteRefused() const {
    if (noSpace_) {
      return Status::Error(StatusCode::kIoError, "Не удалось записать в архив «" + Shown(path_) +
                                                     "»: " + errors::ErrnoText(ENOSPC));
    }
    return Status::Error(StatusCode::kReadOnly,
                         "Архив «" + Shown(path_) + "» доступен только для чтения");
  }

  sqlite3* db_;
  std::filesystem::path path_;
  bool readOnly_;
  bool noSpace_;
  std::filesystem::path privateCopy_;
  bool damaged_ = false;
};

Result<ReadId> SqliteArchive::Add(const ReadInfo& info, const MeasurementStore& store) {
  return AddJudged(info, store, BuiltInNormSet());
}

Result<ReadId> SqliteArchive::AddJudged(const ReadInfo& info, const MeasurementStore& store,
                                        const NormSet& norms) {
  constexpr const char* kWhat = "Не удалось записать чтение в архив";
  if (readOnly_) return WriteRefused();
  if (damaged_) return Damaged();
  Transaction transaction(db_);
  if (int code = transaction.Begin(); code != SQLITE_OK) return Failure(kWhat, code);
  const sqlite::ReadOrigin origin{sqlite::NewUuid(), sqlite::ComputerName(), sqlite::UserName(),
                                  false};
  ReadId id = 0;
  if (int code = sqlite::InsertRead(db_, info, store, norms, origin, id); code != SQLITE_OK)
    return Failure(kWhat, code);
  if (int code = transaction.Commit(); code != SQLITE_OK) return Failure(kWhat, code);
  return id;
}

constexpr const char* kReadColumns =
    "id, taken_at, model, serial1, serial2, bt_name, bt_address, source, complete, results, "
    "failed, computer, user_name";

ReadSummary SummaryOfRow(const Statement& row) {
  ReadSummary summary;
  summary.Id = row.Int(0);
  summary.Info.TakenAt = row.Int(1);
  summary.Info.Identity = {row.Bytes(2), row.Bytes(3), row.Bytes(4)};
  summary.Info.BluetoothName = row.Bytes(5);
  summary.Info.BluetoothAddress = row.Bytes(6);
  summary.Info.Source = SourceFromText(row.Bytes(7));
  summary.Info.Complete = row.Int(8) != 0;
  summary.Results = static_cast<int>(row.Int(9));
  summary.Failed = static_cast<int>(row.Int(10));
  summary.Info.Computer = row.Bytes(11);
  summary.Info.UserName = row.Bytes(12);
  return summary;
}

Result<std::vector<ReadSummary>> SqliteArchive::List(const ReadFilter& filter) {
  constexpr const char* kWhat = "Не удалось прочитать архив";
  // The site is looked for in the folded names kept with each read; the time range uses the
  // reads' time index.
  std::optional<std::string> site;
  if (!filter.Site.empty()) {
    const std::string cp1251 = Utf8ToCp1251(filter.Site);
    // A letter code page 1251 has not (it would come out as '?') is in no object name, and
    // neither is a line feed.
    if (Cp1251ToUtf8(cp1251) != filter.Site || cp1251.find(kSiteEnd) != std::string::npos)
      return std::vector<ReadSummary>();
    site = FoldedCp1251(cp1251);
  }
  Statement rows(db_, std::string("SELECT ") + kReadColumns +
                          " FROM reads WHERE (?1 = 0 OR model = ?2) AND (?3 = 0 OR failed > 0)"
                          " AND (?4 IS NULL OR instr(sites, ?4) > 0)"
                          " AND (?5 IS NULL OR taken_at >= ?5) AND (?6 IS NULL OR taken_at < ?6)"
                          " ORDER BY taken_at DESC, id DESC");
  if (!rows.Prepared()) return Failure(kWhat, rows.PrepareCode());
  rows.BindInt(1, filter.Model.empty() ? 0 : 1);
  rows.BindBytes(2, filter.Model);
  rows.BindInt(3, filter.FailedOnly ? 1 : 0);
  if (site)
    rows.BindBytes(4, *site);
  else
    rows.BindNull(4);
  if (filter.From)
    rows.BindInt(5, *filter.From);
  else
    rows.BindNull(5);
  if (filter.Until)
    rows.BindInt(6, *filter.Until);
  else
    rows.BindNull(6);
  std::vector<ReadSummary> reads;
  int code;
  while ((code = rows.Step()) == SQLITE_ROW) {
    ReadSummary summary = SummaryOfRow(rows);
    if (!filter.Serial.empty() && SerialText(summary.Info.Identity) != filter.Serial) continue;
    reads.push_back(std::move(summary));
  }
  if (code != SQLITE_DONE) return Failure(kWhat, code);
  return reads;
}

Result<StoredRead> SqliteArchive::Get(ReadId id) {
  constexpr const char* kWhat = "Не удалось прочитать архив";
  // One snapshot for the three queries, so that a read removed meanwhile is not half seen.
  if (int code = Execute(db_, "BEGIN"); code != SQLITE_OK) return Failure(kWhat, code);
  struct EndRead {
    sqlite3* db;
    ~EndRead() { Execute(db, "COMMIT"); }
  } endRead{db_};

  Statement read(db_, std::string("SELECT ") + kReadColumns + " FROM reads WHERE id = ?");
  Statement objects(db_, "SELECT object, name FROM objects WHERE read_id = ?");
  Statement cells(db_, "SELECT object, cell, name, record FROM cells WHERE read_id = ?");
  for (const Statement* s : {&read, &objects, &cells})
    if (!s->Prepared()) return Failure(kWhat, s->PrepareCode());
  read.BindInt(1, id);
  const int found = read.Step();
  if (found == SQLITE_DONE)
    return Status::Error(StatusCode::kNotFound, "В архиве нет чтения " + std::to_string(id));
  if (found != SQLITE_ROW) return Failure(kWhat, found);

  StoredRead stored{SummaryOfRow(read), MeasurementStore()};
  objects.BindInt(1, id);
  int code;
  while ((code = objects.Step()) == SQLITE_ROW)
    stored.Store.SetObjectName(static_cast<int>(objects.Int(0)), objects.Bytes(1));
  if (code != SQLITE_DONE) return Failure(kWhat, code);
  cells.BindInt(1, id);
  while ((code = cells.Step()) == SQLITE_ROW) {
    // Numbers outside 1..100 (a file changed by hand) are dropped by the store's setters.
    const int object = static_cast<int>(cells.Int(0));
    const int cell = static_cast<int>(cells.Int(1));
    stored.Store.SetCellName(object, cell, cells.Bytes(2));
    stored.Store.SetCellRecord(object, cell, cells.Bytes(3));
  }
  if (code != SQLITE_DONE) return Failure(kWhat, code);
  // The count kept when the read was added against the cells read back now: when they differ,
  // cells may have been lost, so the read is not given out as whole unless the file's structure
  // is sound (a later decoder may simply know more records than the one that counted).
  const ResultDecoder family = DecoderForModel(stored.Summary.Info.Identity.Model);
  if (CountResults(family, stored.Store) != stored.Summary.Results && !QuickCheckPasses(db_)) {
    damaged_ = true;
    return Damaged();
  }
  return stored;
}

Status SqliteArchive::Remove(ReadId id) {
  constexpr const char* kWhat = "Не удалось удалить чтение из архива";
  if (readOnly_) return WriteRefused();
  if (damaged_) return Damaged();
  Transaction transaction(db_);
  if (int code = transaction.Begin(); code != SQLITE_OK) return Failure(kWhat, code);
  // The tombstone first: it takes the UUID of the read while the read is still there.
  Statement tombstone(db_,
                      "INSERT OR IGNORE INTO tombstones(uuid, deleted_at) "
                      "SELECT uuid, CAST(strftime('%s','now') AS INTEGER) FROM reads "
                      "WHERE id = ? AND uuid <> ''");
  if (!tombstone.Prepared()) return Failure(kWhat, tombstone.PrepareCode());
  tombstone.BindInt(1, id);
  if (int code = tombstone.Step(); code != SQLITE_DONE) return Failure(kWhat, code);
  for (const char* sql :
       {"DELETE FROM object_verdicts WHERE read_id = ?", "DELETE FROM verdicts WHERE read_id = ?",
        "DELETE FROM read_norms WHERE read_id = ?", "DELETE FROM cells WHERE read_id = ?",
        "DELETE FROM objects WHERE read_id = ?", "DELETE FROM reads WHERE id = ?"}) {
    Statement remove(db_, sql);
    if (!remove.Prepared()) return Failure(kWhat, remove.PrepareCode());
    remove.BindInt(1, id);
    if (int code = remove.Step(); code != SQLITE_DONE) return Failure(kWhat, code);
  }
  if (sqlite3_changes(db_) == 0)
    return Status::Error(StatusCode::kNotFound, "В архиве нет чтения " + std::to_string(id));
  if (int code = transaction.Commit(); code != SQLITE_OK) return Failure(kWhat, code);
  return Status::Ok();
}

Result<std::vector<HistoryPoint>> SqliteArchive::Trend(const TrendQuery& query) {
  constexpr const char* kWhat = "Не удалось прочитать архив";
  // The object-name index gives the few (read, object) pairs; each object's cells are one range
  // of the cells' primary key, and its verdicts one row.
  Statement rows(db_,
                 "SELECT r.id, r.taken_at, r.model, r.serial1, r.serial2, r.bt_name, o.object, "
                 "c.cell, c.record, p.packed, v.quantity, v.value, v.value_bound, v.verdict, "
                 "v.norm "
                 "FROM objects o "
                 "JOIN reads r ON r.id = o.read_id "
                 "JOIN cells c ON c.read_id = o.read_id AND c.object = o.object "
                 "LEFT JOIN object_verdicts p ON p.read_id = o.read_id AND p.object = o.object "
                 "LEFT JOIN verdicts v ON v.read_id = c.read_id AND v.object = c.object "
                 "AND v.cell = c.cell AND v.item = 0 "
                 "WHERE o.name = ?1 AND r.family = ?2 AND c.name = ?3 "
                 "ORDER BY r.taken_at, r.id, o.object, c.cell");
  Statement norm(db_,
                 "SELECT id, quantity, bound, low, high, condition, volts, title, source "
                 "FROM read_norms WHERE read_id = ? AND norm = ?");
  for (const Statement* st : {&rows, &norm})
    if (!st->Prepared()) return Failure(kWhat, st->PrepareCode());
  rows.BindBytes(1, query.ObjectName);
  rows.BindInt(2, FamilyCode(query.Family));
  rows.BindBytes(3, query.CellName);
  std::vector<HistoryPoint> points;
  int code;
  while ((code = rows.Step()) == SQLITE_ROW) {
    const std::string record = rows.Bytes(8);
    const auto numbers = DecodeNumericResult(query.Family, record);
    if (!numbers) continue;  // a named cell without a measurement
    HistoryPoint point;
    point.Read = rows.Int(0);
    point.TakenAt = rows.Int(1);
    point.Identity = {rows.Bytes(2), rows.Bytes(3), rows.Bytes(4)};
    point.BluetoothName = rows.Bytes(5);
    point.Object = static_cast<int>(rows.Int(6));
    point.Cell = static_cast<int>(rows.Int(7));
    point.Kind = numbers->Kind;
    point.Value = numbers->Main;
    point.ResultText = CellResultText(query.Family, record);
    // The verdict of the cell's first quantity, from the layout the read was kept in.
    auto first = sync::FindVerdict(rows.BytesView(9), point.Object, point.Cell, 0);
    if (!first && !rows.IsNull(10))
      first = sqlite::VerdictRowOf(rows, 10, point.Object, point.Cell, 0);
    if (first) {
      NormRef by;
      if (first->Norm) {
        norm.BindInt(1, point.Read);
        norm.BindInt(2, *first->Norm);
        if ((code = norm.Step()) == SQLITE_ROW) by = NormOfRow(norm, 0);
        norm.Reset();
        if (code != SQLITE_ROW && code != SQLITE_DONE) return Failure(kWhat, code);
      }
      point.Judged = VerdictOfRow(*first, std::move(by));
    }
    points.push_back(std::move(point));
  }
  if (code != SQLITE_DONE) return Failure(kWhat, code);
  return points;
}

Result<StoreVerdicts> SqliteArchive::KeptVerdicts(ReadId id) {
  constexpr const char* kWhat = "Не удалось прочитать архив";
  if (int code = Execute(db_, "BEGIN"); code != SQLITE_OK) return Failure(kWhat, code);
  struct EndRead {
    sqlite3* db;
    ~EndRead() { Execute(db, "COMMIT"); }
  } endRead{db_};
  Statement read(db_, "SELECT 1 FROM reads WHERE id = ?");
  Statement norms(db_,
                  "SELECT norm, id, quantity, bound, low, high, condition, volts, title, source "
                  "FROM read_norms WHERE read_id = ? ORDER BY norm");
  sqlite::KeptVerdictRows kept_rows(db_);
  for (const Statement* st : {&read, &norms})
    if (!st->Prepared()) return Failure(kWhat, st->PrepareCode());
  if (int code = kept_rows.PrepareCode(); code != SQLITE_OK) return Failure(kWhat, code);
  read.BindInt(1, id);
  const int found = read.Step();
  if (found == SQLITE_DONE)
    return Status::Error(StatusCode::kNotFound, "В архиве нет чтения " + std::to_string(id));
  if (found != SQLITE_ROW) return Failure(kWhat, found);

  std::vector<std::pair<int64_t, NormRef>> kept;
  norms.BindInt(1, id);
  int code;
  while ((code = norms.Step()) == SQLITE_ROW) kept.emplace_back(norms.Int(0), NormOfRow(norms, 1));
  if (code != SQLITE_DONE) return Failure(kWhat, code);

  std::vector<sync::VerdictRow> rows;
  if ((code = kept_rows.Read(id, rows)) != SQLITE_OK) return Failure(kWhat, code);

  StoreVerdicts verdicts;
  CellVerdicts cell;
  int object = 0;
  int cellNumber = 0;
  auto flush = [&] {
    if (cell.Count > 0) verdicts.Set(object, cellNumber, cell);
    cell = CellVerdicts();
  };
  for (const sync::VerdictRow& row : rows) {
    if (row.Object != object || row.Cell != cellNumber) {
      flush();
      object = row.Object;
      cellNumber = row.Cell;
    }
    // A file changed by hand may hold more items than a record has: the extra ones are dropped.
    if (cell.Count == cell.Items.size()) continue;
    NormRef norm;
    if (row.Norm) {
      for (const auto& [number, kept_norm] : kept) {
        if (number == *row.Norm) norm = kept_norm;
      }
    }
    cell.Items[cell.Count++] = VerdictOfRow(row, std::move(norm));
  }
  flush();
  return verdicts;
}

// The counter table of a sequence (final or provisional): a constant, never user text.
const char* Counters(bool provisional) {
  return provisional ? "provisional_numbers" : "protocol_numbers";
}

Result<int> SqliteArchive::NextProtocolNumber(int year) { return NextNumber(year, false); }
Result<int> SqliteArchive::NextProvisionalNumber(int year) { return NextNumber(year, true); }
Result<bool> SqliteArchive::ProtocolNumberUsed(int number, int year) {
  return NumberUsed(number, year, false);
}
Result<bool> SqliteArchive::ProvisionalNumberUsed(int number, int year) {
  return NumberUsed(number, year, true);
}

Result<int> SqliteArchive::NextNumber(int year, bool provisional) {
  constexpr const char* kWhat = "Не удалось выдать номер протокола";
  if (readOnly_) return WriteRefused();
  if (damaged_) return Damaged();
  Transaction transaction(db_);
  if (int code = transaction.Begin(); code != SQLITE_OK) return Failure(kWhat, code);
  const std::string counters = Counters(provisional);
  Statement last(db_, ("SELECT max(coalesce((SELECT last FROM " + counters +
                       " WHERE year = ?1), 0), coalesce((SELECT max(number) FROM protocols "
                       "WHERE year = ?1 AND provisional = ?2), 0))")
                          .c_str());
  Statement spend(db_,
                  ("INSERT OR REPLACE INTO " + counters + "(year, last) VALUES(?, ?)").c_str());
  for (const Statement* s : {&last, &spend})
    if (!s->Prepared()) return Failure(kWhat, s->PrepareCode());
  last.BindInt(1, year);
  last.BindInt(2, provisional ? 1 : 0);
  if (int code = last.Step(); code != SQLITE_ROW) return Failure(kWhat, code);
  const int64_t next = last.Int(0) + 1;
  spend.BindInt(1, year);
  spend.BindInt(2, next);
  if (int code = spend.Step(); code != SQLITE_DONE) return Failure(kWhat, code);
  if (int code = transaction.Commit(); code != SQLITE_OK) return Failure(kWhat, code);
  return static_cast<int>(next);
}

Result<bool> SqliteArchive::NumberUsed(int number, int year, bool provisional) {
  constexpr const char* kWhat = "Не удалось прочитать реестр протоколов";
  Statement used(db_, ("SELECT EXISTS(SELECT 1 FROM protocols WHERE year = ?1 AND number = ?2 "
                       "AND provisional = ?3) OR EXISTS(SELECT 1 FROM " +
                       std::string(Counters(provisional)) + " WHERE year = ?1 AND last >= ?2)")
                          .c_str());
  if (!used.Prepared()) return Failure(kWhat, used.PrepareCode());
  used.BindInt(1, year);
  used.BindInt(2, number);
  used.BindInt(3, provisional ? 1 : 0);
  if (int code = used.Step(); code != SQLITE_ROW) return Failure(kWhat, code);
  return used.Int(0) != 0;
}

Status SqliteArchive::SpendProtocolNumber(int number, int year) {
  constexpr const char* kWhat = "Не удалось записать номер протокола в реестр";
  if (readOnly_) return WriteRefused();
  if (damaged_) return Damaged();
  Statement spend(db_,
                  "INSERT INTO protocol_numbers(year, last) VALUES(?1, ?2) "
                  "ON CONFLICT(year) DO UPDATE SET last = max(last, ?2)");
  if (!spend.Prepared()) return Failure(kWhat, spend.PrepareCode());
  spend.BindInt(1, year);
  spend.BindInt(2, number);
  if (int code = spend.Step(); code != SQLITE_DONE) return Failure(kWhat, code);
  return Status::Ok();
}

Status SqliteArchive::AddProtocol(const ProtocolEntry& entry) {
  constexpr const char* kWhat = "Не удалось записать протокол в реестр";
  if (readOnly_) return WriteRefused();
  if (damaged_) return Damaged();
  Transaction transaction(db_);
  if (int code = transaction.Begin(); code != SQLITE_OK) return Failure(kWhat, code);
  Statement add(db_,
                "INSERT INTO protocols(year, number, provisional, kind, made_at, customer, site, "
                "read_id, path, row_count, failed, uuid, computer, user_name) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement spend(db_, ("INSERT INTO " + std::string(Counters(entry.Provisional)) +
                        "(year, last) VALUES(?1, ?2) "
                        "ON CONFLICT(year) DO UPDATE SET last = max(last, ?2)")
                           .c_str());
  for (const Statement* s : {&add, &spend})
    if (!s->Prepared()) return Failure(kWhat, s->PrepareCode());
  add.BindInt(1, entry.Year);
  add.BindInt(2, entry.Number);
  add.BindInt(3, entry.Provisional ? 1 : 0);
  add.BindText(4, entry.Kind);
  add.BindInt(5, entry.MadeAt);
  add.BindText(6, entry.Customer);
  add.BindText(7, entry.Site);
  add.BindInt(8, entry.Read);
  add.BindText(9, entry.Path);
  add.BindInt(10, entry.Rows);
  add.BindInt(11, entry.Failed);
  add.BindText(12, sqlite::NewUuid());
  add.BindText(13, sqlite::ComputerName());
  add.BindText(14, sqlite::UserName());
  if (int code = add.Step(); code != SQLITE_DONE) {
    if ((code & 0xFF) == SQLITE_CONSTRAINT) {
      return Status::Error(StatusCode::kUnusable, "Протокол № " + std::to_string(entry.Number) +
                                                      "/" + std::to_string(entry.Year) +
                                                      (entry.Provisional ? "-Л" : "") +
                                                      " уже есть в реестре");
    }
    return Failure(kWhat, code);
  }
  spend.BindInt(1, entry.Year);
  spend.BindInt(2, entry.Number);
  if (int code = spend.Step(); code != SQLITE_DONE) return Failure(kWhat, code);
  if (int code = transaction.Commit(); code != SQLITE_OK) return Failure(kWhat, code);
  return Status::Ok();
}

Result<std::vector<ProtocolEntry>> SqliteArchive::Protocols() {
  constexpr const char* kWhat = "Не удалось прочитать реестр протоколов";
  Statement rows(db_,
                 "SELECT number, year, kind, made_at, customer, site, read_id, path, row_count, "
                 "failed, provisional FROM protocols "
                 "ORDER BY year DESC, number DESC, provisional");
  if (!rows.Prepared()) return Failure(kWhat, rows.PrepareCode());
  std::vector<ProtocolEntry> entries;
  int code;
  while ((code = rows.Step()) == SQLITE_ROW) {
    entries.push_back({static_cast<int>(rows.Int(0)), static_cast<int>(rows.Int(1)), rows.Bytes(2),
                       rows.Int(3), rows.Bytes(4), rows.Bytes(5), rows.Int(6), rows.Bytes(7),
                       static_cast<int>(rows.Int(8)), static_cast<int>(rows.Int(9)),
                       rows.Int(10) != 0});
  }
  if (code != SQLITE_DONE) return Failure(kWhat, code);
  return entries;
}

// --- Opening -------------------------------------------------------------------------------

Status Unusable(const std::filesystem::path& path, const std::string& reason) {
  return Status::Error(StatusCode::kUnusable,
                       "Архив «" + Shown(path) + "» " + reason + "; файл оставлен без изменений");
}

// An existing file must be empty (SQLite makes a database of it) or begin with SQLite's header;
// anything else is not opened at all, so that SQLite cannot touch it.
Status CheckHeader(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return Status::Ok();
  if (!std::filesystem::is_regular_file(path, error)) return Unusable(path, "не является файлом");
  const int fd = filecalls::OpenForReading(path);
  if (fd < 0) {
    const int errorNumber = errno;
    return Status::Error(StatusCode::kIoError, "Не удалось открыть архив «" + Shown(path) +
                                                   "»: " + errors::ErrnoText(errorNumber))
        .WithDetail(std::strerror(errorNumber));
  }
  filecalls::FileDescriptor file(fd);
  static constexpr char kHeader[] = "SQLite format 3";  // and its terminating zero
  std::array<char, sizeof kHeader> head{};
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) return Status::Ok();
  if (got < head.size() || std::memcmp(head.data(), kHeader, head.size()) != 0)
    return Unusable(path, "не является архивом результатов");
  return Status::Ok();
}

// The file as an SQLite URI that opens it immutable: no locks, no shared memory, no journal.
std::string ImmutableUri(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  const std::string text = filecalls::PathText(absolute.generic_u8string());
  std::string uri = text.starts_with('/') ? "file:" : "file:/";
  for (char c : text) {
    if (c == '%' || c == '?' || c == '#')
      uri += FormatText("%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
    else
      uri += c;
  }
  return uri + "?immutable=1";
}

// SQLite's header, read directly: the fields that say how big the file must be.
constexpr size_t kHeaderSize = 100;

uint32_t BigEndian(const unsigned char* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::filesystem::path Companion(const std::filesystem::path& path, const char* suffix) {
  std::filesystem::path companion = path;
  companion += suffix;
  return companion;
}

// True when the file exists and holds something.
bool NotEmpty(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size > 0;
}

// What SQLite does not check itself: that the file is as long as its header says (page size
// times page count) and made of whole pages. A file cut short reads as zeros where its end was,
// so SQLite would hand out reads with cells missing or changed. Where a WAL or a rollback
// journal is there, it may complete the file: then quickCheck is set and SQLite's own check of
// the structure decides once the file is open. A longer file than the header says keeps all its
// pages; that too is left to the check.
Status CheckSize(const std::filesystem::path& path, bool& quickCheck) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size == 0) return Status::Ok();
  const int fd = filecalls::OpenForReading(path);
  if (fd < 0) return Status::Ok();  // CheckHeader has just read it; SQLite will say what fails
  filecalls::FileDescriptor file(fd);
  std::array<unsigned char, kHeaderSize> head{};
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < head.size()) return Unusable(path, "повреждён");
  uint32_t pageSize = BigEndian(&head[16], 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
    return Unusable(path, "повреждён");
  const uint32_t changeCounter = BigEndian(&head[24], 4);
  const uint32_t pageCount = BigEndian(&head[28], 4);
  const uint32_t validFor = BigEndian(&head[92], 4);
  const bool countValid = pageCount != 0 && validFor == changeCounter;
  const uint64_t expected = static_cast<uint64_t>(pageSize) * pageCount;
  const bool shortOrCut = size % pageSize != 0 || (countValid && size < expected);
  const bool longer = countValid && size > expected;
  if (!shortOrCut && !longer) return Status::Ok();
  const bool journal = NotEmpty(Companion(path, "-wal")) || NotEmpty(Companion(path, "-journal"));
  if (shortOrCut && !journal) return Unusable(path, "повреждён");
  quickCheck = true;
  return Status::Ok();
}

// A folder of this process's own under the system's temporary folder; empty when none can be
// made.
std::filesystem::path NewPrivateFolder() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return {};
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder =
        base / FormatText("vandrel-archive-%08x", static_cast<unsigned>(random()));
    if (std::filesystem::create_directory(folder, error)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
      return folder;
    }
    if (error) return {};
  }
  return {};
}

// A copy of the archive and its WAL in a private folder, for an archive whose folder may not be
// written or whose disk is full: SQLite can read a WAL only with its shared-memory file beside
// it, which it cannot make there. Empty when the copy cannot be made.
std::filesystem::path CopyWithWal(const std::filesystem::path& path) {
  std::filesystem::path folder = NewPrivateFolder();
  if (folder.empty()) return {};
  std::error_code error;
  const std::filesystem::path copy = folder / "archive.sqlite";
  if (std::filesystem::copy_file(path, copy, error) &&
      std::filesystem::copy_file(Companion(path, "-wal"), Companion(copy, "-wal"), error))
    return folder;
  std::filesystem::remove_all(folder, error);
  return {};
}

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

bool PragmaInt(sqlite3* db, const char* sql, int64_t& value, int& code) {
  Statement pragma(db, sql);
  if (!pragma.Prepared()) {
    code = pragma.PrepareCode();
    return false;
  }
  code = pragma.Step();
  if (code != SQLITE_ROW) return false;
  value = pragma.Int(0);
  return true;
}

// Fills in the family and result count of reads written by version 1.
int FillVersion2Columns(sqlite3* db) {
  Statement reads(db, "SELECT id, model FROM reads");
  Statement cells(db, "SELECT record FROM cells WHERE read_id = ?");
  Statement update(db, "UPDATE reads SET family = ?, results = ? WHERE id = ?");
  for (const Statement* s : {&reads, &cells, &update})
    if (!s->Prepared()) return s->PrepareCode();
  int code;
  while ((code = reads.Step()) == SQLITE_ROW) {
    const ResultDecoder family = DecoderForModel(reads.Bytes(1));
    int results = 0;
    cells.BindInt(1, reads.Int(0));
    while ((code = cells.Step()) == SQLITE_ROW)
      if (HasResult(family, cells.Bytes(0))) ++results;
    if (code != SQLITE_DONE) return code;
    cells.Reset();
    update.BindInt(1, FamilyCode(family));
    update.BindInt(2, results);
    update.BindInt(3, reads.Int(0));
    if ((code = update.Step()) != SQLITE_DONE) return code;
    update.Reset();
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Judges the reads kept by version 2 by the built-in norm set (which has no rules, so names do
// not matter) and keeps their verdicts.
int JudgeKeptReads(sqlite3* db) {
  Statement reads(db, "SELECT id, model FROM reads");
  Statement cells(db, "SELECT object, cell, record FROM cells WHERE read_id = ?");
  for (const Statement* st : {&reads, &cells})
    if (!st->Prepared()) return st->PrepareCode();
  int code;
  while ((code = reads.Step()) == SQLITE_ROW) {
    const ResultDecoder family = DecoderForModel(reads.Bytes(1));
    MeasurementStore store;
    cells.BindInt(1, reads.Int(0));
    while ((code = cells.Step()) == SQLITE_ROW) {
      store.SetCellRecord(static_cast<int>(cells.Int(0)), static_cast<int>(cells.Int(1)),
                          cells.Bytes(2));
    }
    if (code != SQLITE_DONE) return code;
    cells.Reset();
    code = KeepVerdicts(db, reads.Int(0), JudgeStore(store, family, BuiltInNormSet()));
    if (code != SQLITE_OK) return code;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Fills in the site names of the reads kept before version 8.
int FillVersion8Sites(sqlite3* db) {
  Statement names(db, "SELECT read_id, name FROM objects ORDER BY read_id, object");
  Statement update(db, "UPDATE reads SET sites = ? WHERE id = ?");
  for (const Statement* s : {&names, &update})
    if (!s->Prepared()) return s->PrepareCode();
  int64_t read = 0;
  std::string sites;
  auto flush = [&]() -> int {
    if (sites.empty()) return SQLITE_DONE;
    update.BindBytes(1, sites);
    update.BindInt(2, read);
    const int code = update.Step();
    update.Reset();
    sites.clear();
    return code;
  };
  int code;
  while ((code = names.Step()) == SQLITE_ROW) {
    if (names.Int(0) != read) {
      if (int flushed = flush(); flushed != SQLITE_DONE) return flushed;
      read = names.Int(0);
    }
    sites += FoldedCp1251(names.Bytes(1));
    sites += kSiteEnd;
  }
  if (code != SQLITE_DONE) return code;
  code = flush();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int SetVersion(sqlite3* db, int version) {
  const std::string sql = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                          "; PRAGMA user_version = " + std::to_string(version);
  return Execute(db, sql.c_str());
}

// Creates the tables of a new archive, or brings an older one to the present version, in one
// transaction that re-reads the version, since another program may have done it meanwhile.
int CreateOrMigrate(sqlite3* db) {
  Transaction transaction(db);
  if (int code = transaction.Begin(); code != SQLITE_OK) return code;
  int64_t version = 0;
  int code = SQLITE_OK;
  if (!PragmaInt(db, "PRAGMA user_version", version, code)) return code;
  if (version == 0) {
    if ((code = Execute(db, kSchemaVersion1)) != SQLITE_OK) return code;
    version = 1;
  }
  if (version == 1) {
    if ((code = Execute(db, kMigrateTo2)) != SQLITE_OK) return code;
    if ((code = FillVersion2Columns(db)) != SQLITE_OK) return code;
    version = 2;
  }
  // The reads of a file from before verdicts are judged once the verdicts have their present
  // layout.
  bool judgeKeptReads = false;
  if (version == 2) {
    if ((code = Execute(db, kMigrateTo3)) != SQLITE_OK) return code;
    judgeKeptReads = true;
    version = 3;
  }
  if (version == 3) {
    if ((code = Execute(db, kMigrateTo4)) != SQLITE_OK) return code;
    version = 4;
  }
  if (version == sqlite::kVersionBeforeSync) {
    if ((code = sqlite::MigrateToSyncSchema(db)) != SQLITE_OK) return code;
    version = sqlite::kSyncSchemaVersion;
  }
  if (version == kVersionBeforeProvisional) {
    if ((code = MigrateProtocolRegister(db)) != SQLITE_OK) return code;
    version = 6;
  }
  if (version == sqlite::kVersionBeforeShared) {
    if ((code = sqlite::MigrateToSharedSchema(db)) != SQLITE_OK) return code;
    version = sqlite::kSharedSchemaVersion;
  }
  if (version == sqlite::kSharedSchemaVersion) {
    if ((code = Execute(db, kMigrateTo8)) != SQLITE_OK) return code;
    if ((code = FillVersion8Sites(db)) != SQLITE_OK) return code;
    version = 8;
  }
  if (version == 8) {
    if ((code = sqlite::MigrateToObjectVerdicts(db)) != SQLITE_OK) return code;
    // Version 9 folds ё into е in the site names.
    if ((code = FillVersion8Sites(db)) != SQLITE_OK) return code;
    version = sqlite::kObjectVerdictsSchemaVersion;
  }
  if (judgeKeptReads && (code = JudgeKeptReads(db)) != SQLITE_OK) return code;
  // A version between these steps that no step starts from is left as it is.
  if (version != kSchemaVersion) return SQLITE_MISMATCH;
  if ((code = SetVersion(db, static_cast<int>(version))) != SQLITE_OK) return code;
  return transaction.Commit();
}

}  // namespace

std::string_view ReadSourceText(ReadSource source) {
  return source == ReadSource::File ? "file" : "instrument";
}

std::string FoldedCp1251(std::string_view text) {
  // The capitals of code page 1251 beyond A-Z and А-Я, each with its small letter; Ё and ё
  // become е, as most people write them.
  static constexpr std::array<std::pair<unsigned char, unsigned char>, 16> kOtherCapitals{{
      {0x80, 0x90},  // Ђ ђ
      {0x81, 0x83},  // Ѓ ѓ
      {0x8A, 0x9A},  // Љ љ
      {0x8C, 0x9C},  // Њ њ
      {0x8D, 0x9D},  // Ќ ќ
      {0x8E, 0x9E},  // Ћ ћ
      {0x8F, 0x9F},  // Џ џ
      {0xA1, 0xA2},  // Ў ў
      {0xA3, 0xBC},  // Ј ј
      {0xA5, 0xB4},  // Ґ ґ
      {0xA8, 0xE5},  // Ё е
      {0xB8, 0xE5},  // ё е
      {0xAA, 0xBA},  // Є є
      {0xAF, 0xBF},  // Ї ї
      {0xB2, 0xB3},  // І і
      {0xBD, 0xBE},  // Ѕ ѕ
  }};
  std::string folded(text);
  for (char& ch : folded) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF)) {
      ch = static_cast<char>(c + 0x20);
      continue;
    }
    for (const auto& [capital, small] : kOtherCapitals)
      if (c == capital) ch = static_cast<char>(small);
  }
  return folded;
}

std::string SerialText(const DeviceIdentity& identity) {
  if (identity.Serial1.empty() && identity.Serial2.empty()) return {};
  return identity.Serial1 + "-" + identity.Serial2;
}

Result<std::shared_ptr<Archive>> OpenArchive(const std::filesystem::path& path) {
  if (Status header = CheckHeader(path); !header) return header;
  bool quickCheck = false;
  if (Status size = CheckSize(path, quickCheck); !size) return size;
  std::error_code error;
  const bool existed = std::filesystem::exists(path, error);
  if (!existed && path.has_parent_path())
    std::filesystem::create_directories(path.parent_path(), error);

  Connection connection;
  const std::string name = filecalls::PathText(path);
  const auto open = [&](const std::string& uri, int flags) {
    sqlite3_close_v2(connection.Release());
    const int opened =
        sqlite3_open_v2(uri.c_str(), &connection.db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (connection.db != nullptr) {
      sqlite3_extended_result_codes(connection.db, 1);
      sqlite3_busy_timeout(connection.db, kBusyTimeoutMs);
    }
    return opened;
  };
  // A file marked read-only is opened so, also for a user the system would let write it (the
  // data files are treated the same way); SQLite itself falls back to reading a file it may not
  // open for writing.
  const int mode = existed && filecalls::ReadOnly(path)
                       ? SQLITE_OPEN_READONLY
                       : SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
  int code = open(name, mode);
  auto failed = [&](int c) {
    if (IsCorruption(c)) return Unusable(path, "повреждён");
    return SqliteFailure("Не удалось открыть архив", path, connection.db, c);
  };
  if (code != SQLITE_OK) return failed(code);
  bool readOnly = sqlite3_db_readonly(connection.db, "main") == 1;

  int64_t version = 0;
  int64_t application = 0;
  bool firstRead = PragmaInt(connection.db, "PRAGMA user_version", version, code);
  bool noSpace = false;
  if (!firstRead && existed && !readOnly && IsLackOfSpace(connection.db, code)) {
    // Reading needs no free space: a full disk still lets the archive be listed and exported.
    readOnly = noSpace = true;
    if ((code = open(name, SQLITE_OPEN_READONLY)) != SQLITE_OK) return failed(code);
    firstRead = PragmaInt(connection.db, "PRAGMA user_version", version, code);
  }
  std::filesystem::path privateCopy;
  if (!firstRead && readOnly &&
      ((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN ||
       IsLackOfSpace(connection.db, code))) {
    // A WAL archive in a folder that may not be written (a copy on read-only media) or on a full
    // disk cannot get its shared-memory file. Committed reads still in the WAL are read from a
    // private copy of the pair; without a WAL the file alone is the archive, read as immutable.
    if (NotEmpty(Companion(path, "-wal"))) {
      privateCopy = CopyWithWal(path);
      if (privateCopy.empty()) return failed(code);
      code = open(filecalls::PathText(privateCopy / "archive.sqlite"), SQLITE_OPEN_READWRITE);
    } else {
      code = open(ImmutableUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    }
    if (code != SQLITE_OK) {
      std::filesystem::remove_all(privateCopy, error);
      return failed(code);
    }
  }
  // Removes the private copy on every way out before the archive owns it.
  struct CopyOwner {
    std::filesystem::path& folder;
    ~CopyOwner() {
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  } copyOwner{privateCopy};
  if (!PragmaInt(connection.db, "PRAGMA user_version", version, code) ||
      !PragmaInt(connection.db, "PRAGMA application_id", application, code))
    return failed(code);
  if (quickCheck && !QuickCheckPasses(connection.db)) return Unusable(path, "повреждён");
  if (version > kSchemaVersion)
    return Unusable(
        path, "создан более новой версией программы (версия " + std::to_string(version) + ")");
  int64_t tables = 0;
  if (!PragmaInt(connection.db, "SELECT count(*) FROM sqlite_schema", tables, code))
    return failed(code);
  if (application != kApplicationId && (version != 0 || tables != 0))
    return Unusable(path, "не является архивом результатов");

  if (readOnly) {
    if (version != kSchemaVersion) {
      return Unusable(path, version == 0 ? "пуст и доступен только для чтения"
                                         : "старой версии и доступен только для чтения: его "
                                           "нельзя обновить");
    }
  } else {
    // WAL lets the window and the command line write at the same time; NORMAL synchronisation
    // keeps every committed read across a crash of the program and costs no sync per read.
    if ((code = Execute(connection.db, "PRAGMA journal_mode = WAL")) != SQLITE_OK ||
        (code = Execute(connection.db, "PRAGMA synchronous = NORMAL")) != SQLITE_OK)
      return failed(code);
    if (version < kSchemaVersion && (code = CreateOrMigrate(connection.db)) != SQLITE_OK)
      return failed(code);
  }
  return std::shared_ptr<Archive>(std::make_shared<SqliteArchive>(
      connection.Release(), path, readOnly, noSpace, std::exchange(privateCopy, {})));
}

namespace sqlite {

int InsertRead(sqlite3* db, const ReadInfo& info, const MeasurementStore& store,
               const NormSet& norms, const ReadOrigin& origin, int64_t& id,
               const sync::ReadVerdicts* carried) {
  const ResultDecoder family = DecoderForModel(info.Identity.Model);
  Statement read(db,
                 "INSERT INTO reads(taken_at, model, serial1, serial2, bt_name, bt_address, "
                 "source, complete, family, results, uuid, computer, user_name, uploaded, sites) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement object(db, "INSERT INTO objects(read_id, object, name) VALUES(?,?,?)");
  Statement cell(db, "INSERT INTO cells(read_id, object, cell, name, record) VALUES(?,?,?,?,?)");
  for (const Statement* s : {&read, &object, &cell})
    if (!s->Prepared()) return s->PrepareCode();

  read.BindInt(1, info.TakenAt);
  read.BindBytes(2, info.Identity.Model);
  read.BindBytes(3, info.Identity.Serial1);
  read.BindBytes(4, info.Identity.Serial2);
  read.BindText(5, info.BluetoothName);
  read.BindText(6, info.BluetoothAddress);
  read.BindText(7, ReadSourceText(info.Source));
  read.BindInt(8, info.Complete ? 1 : 0);
  read.BindInt(9, FamilyCode(family));
  read.BindInt(10, CountResults(family, store));
  read.BindText(11, origin.Uuid);
  read.BindText(12, origin.Computer);
  read.BindText(13, origin.UserName);
  read.BindInt(14, origin.Uploaded ? 1 : 0);
  std::string sites;
  for (int n = 1; n <= kObjectCount; ++n) {
    const std::string& name = store.Object(n).Name;
    if (!name.empty()) sites += FoldedCp1251(name) + kSiteEnd;
  }
  read.BindBytes(15, sites);
  if (int code = read.Step(); code != SQLITE_DONE) return code;
  id = sqlite3_last_insert_rowid(db);

  for (int n = 1; n <= kObjectCount; ++n) {
    const Objects_t& o = store.Object(n);
    if (!o.Name.empty()) {
      object.BindInt(1, id);
      object.BindInt(2, n);
      object.BindBorrowedBytes(3, o.Name);
      if (int code = object.Step(); code != SQLITE_DONE) return code;
      object.Reset();
    }
    for (int c = 1; c <= kCellCount; ++c) {
      const Cells_t& stored = o.Cells[static_cast<size_t>(c - 1)];
      if (stored.Name.empty() && stored.Record.empty()) continue;
      cell.BindInt(1, id);
      cell.BindInt(2, n);
      cell.BindInt(3, c);
      cell.BindBorrowedBytes(4, stored.Name);
      cell.BindBorrowedBytes(5, stored.Record);
      if (int code = cell.Step(); code != SQLITE_DONE) return code;
      cell.Reset();
    }
  }
  // Every read is kept with its verdicts, each with a copy of the norm it was judged by.
  if (carried != nullptr) return KeepCarriedVerdicts(db, id, *carried);
  return KeepVerdicts(db, id, JudgeStore(store, family, norms));
}

}  // namespace sqlite
}  // namespace vandrel
