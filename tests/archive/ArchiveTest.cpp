/*
 * Exercises Archive against a real SQLite file in the ArchiveFolder fixture's folder. It covers
 * byte-exact round trips of stores and read details, the newest-first list and its filters,
 * removal, and the trend of one named measurement across reads. It also covers two connections
 * writing at once and refusal of unusable, damaged, newer or foreign files without changing their
 * bytes. Read-only files, migration of older schemas and verdict rows left by older versions are
 * checked too. The helpers build ReadInfo values and write raw bytes or SQL to the file behind the
 * archive's back.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "archive/Archive.h"
#include "archive/SqliteSync.h"
#include "data/CellResult.h"
#include "files/DataFile.h"
#include "norms/Verdict.h"
#include "sim/EmulatorMemory.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

using test::ArchiveFolder;
using test::FileBytes;
using test::IdentityOf;
using test::StoreOf;

// Fills in fixed Bluetooth details so tests can check they come back unchanged. Passing complete =
// false marks a read that was broken off.
ReadInfo InfoOf(const DeviceIdentity& identity, int64_t takenAt, bool complete = true) {
  ReadInfo info;
  info.TakenAt = takenAt;
  info.Identity = identity;
  info.BluetoothName = "MX-41 0007-0193";
  info.BluetoothAddress = "00:11:22:33:44:55";
  info.Complete = complete;
  return info;
}

// Replaces the whole file in binary mode, so zero bytes and CR/LF pairs reach the disk exactly as
// given.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Runs SQL on the file directly, as another program (or an older or newer Vandrel) would.
void RunSql(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  // A failed ASSERT here only returns from this helper. The calling test goes on and fails at its
  // own later checks.
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // Any SQLite error text is streamed into the failure message. sqlite3_free accepts the null left
  // when there was no error.
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Tests use the fixture's path_ and dir_ and its Open(), which opens the archive at path_.
class ArchiveTest : public ArchiveFolder {};

TEST_F(ArchiveTest, FullStoresOfEveryModelComeBackByteForByte) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  for (sim::Model model : sim::kEmulatedModels) {
    SCOPED_TRACE(std::string(sim::ModelName(model)));
    // With the Full fill every cell holds a record, so the summary must count every object times
    // every cell as results.
    const MeasurementStore store = StoreOf(sim::MakeMemory(model, sim::Fill::Full, 7));
    const ReadInfo info = InfoOf(IdentityOf(model), 1700000000);
    const auto id = archive->Add(info, store);
    ASSERT_TRUE(id) << id.status().message();
    const auto stored = archive->Get(*id);
    ASSERT_TRUE(stored) << stored.status().message();
    EXPECT_EQ(stored->Store, store);
    // Comparing the rendered data file as well as the store checks that the identity stored with
    // the read produces the same file text.
    EXPECT_EQ(DataFileText(stored->Store, stored->Summary.Info.Identity),
              DataFileText(store, info.Identity));
    EXPECT_EQ(stored->Summary.Info.Identity, info.Identity);
    EXPECT_EQ(stored->Summary.Info.BluetoothName, info.BluetoothName);
    EXPECT_EQ(stored->Summary.Info.BluetoothAddress, info.BluetoothAddress);
    EXPECT_EQ(stored->Summary.Info.TakenAt, info.TakenAt);
    EXPECT_EQ(stored->Summary.Results, kObjectCount * kCellCount);
  }
}

TEST_F(ArchiveTest, NamesAndRecordsKeepEveryByte) {
  // Bytes a data file may carry: code page 1251 letters, 0x98, a zero byte, a broken record.
  MeasurementStore store;
  // The explicit length of 8 keeps the embedded zero byte and the trailing 'x', which a plain
  // C-string literal would cut off.
  store.SetObjectName(1, std::string("\xCA\xE0\xE1\xE5\xEB\x98\0x", 8));
  store.SetCellName(1, 100, "\xFF\xFE");
  // A record with no cell name and a name with no record must both survive the round trip.
  store.SetCellRecord(100, 1, "0F");  // a record without a name
  store.SetCellName(100, 2, "named only");
  auto archive = Open();
  ASSERT_TRUE(archive);
  const auto id = archive->Add(InfoOf({"TG50", "", ""}, 5), store);
  ASSERT_TRUE(id);
  const auto stored = archive->Get(*id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Store, store);
  // The summary counts zero results for these records, whatever bytes they hold.
  EXPECT_EQ(stored->Summary.Results, 0);
}

TEST_F(ArchiveTest, CompleteAndBrokenOffReadsAreListedNewestFirst) {
  auto full = StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1));
  MeasurementStore partial;  // broken off after object 1
  partial.SetObjectName(1, full.ObjectName(1));
  for (int c = 1; c <= kCellCount; ++c) {
    partial.SetCellName(1, c, full.CellName(1, c));
    partial.SetCellRecord(1, c, full.CellRecord(1, c));
  }
  // Counts results the way the archive is expected to: a cell counts when CellResultText gives
  // non-empty text for its record under the model.
  int expectedPartial = 0;
  for (int c = 1; c <= kCellCount; ++c)
    if (!CellResultText("MX-41", partial.CellRecord(1, c)).empty()) ++expectedPartial;

  auto archive = Open();
  ASSERT_TRUE(archive);
  // Times 100, 200 and 150 make the newest-first order broken, file, complete, which differs from
  // the order of insertion.
  const auto complete = archive->Add(InfoOf(IdentityOf(sim::Model::Mx41), 100), full);
  const auto broken = archive->Add(InfoOf(IdentityOf(sim::Model::Mx41), 200, false), partial);
  ReadInfo imported = InfoOf(IdentityOf(sim::Model::Tg50, "1111", "2222"), 150);
  imported.Source = ReadSource::File;
  imported.BluetoothName.clear();
  imported.BluetoothAddress.clear();
  // An imported read with an empty store still gets its own row in the list.
  const auto file = archive->Add(imported, MeasurementStore());
  ASSERT_TRUE(complete && broken && file);

  // An empty filter matches every read.
  const auto all = archive->List({});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0].Id, *broken);
  EXPECT_FALSE((*all)[0].Info.Complete);
  EXPECT_EQ((*all)[0].Results, expectedPartial);
  EXPECT_EQ((*all)[1].Id, *file);
  EXPECT_EQ((*all)[1].Info.Source, ReadSource::File);
  EXPECT_EQ((*all)[2].Id, *complete);
  EXPECT_TRUE((*all)[2].Info.Complete);
  EXPECT_EQ((*archive->Get(*broken)).Store, partial);

  // The filter's first field selects by model and the second by serial text. "TG50" picks only the
  // imported read, and "0007-0193" picks the two MX-41 reads.
  const auto tg = archive->List({"TG50", ""});
  ASSERT_TRUE(tg);
  ASSERT_EQ(tg->size(), 1u);
  EXPECT_EQ((*tg)[0].Id, *file);
  const auto bySerial = archive->List({"", "0007-0193"});
  ASSERT_TRUE(bySerial);
  EXPECT_EQ(bySerial->size(), 2u);
  // An identity whose serial parts are both empty gives empty serial text.
  EXPECT_EQ(SerialText({"MX-41", "", ""}), "");
}

TEST_F(ArchiveTest, RemovedReadIsGoneAndMissingReadsAreNotFound) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  const auto id = archive->Add(InfoOf({"MX-41", "1", "2"}, 1),
                               StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 3)));
  ASSERT_TRUE(id);
  // Remove returns a Status that tests true on success. Removing the same id again gives
  // kNotFound, and Get on it gives the same.
  EXPECT_TRUE(archive->Remove(*id));
  EXPECT_EQ(archive->Get(*id).status().code(), StatusCode::kNotFound);
  EXPECT_EQ(archive->Remove(*id).code(), StatusCode::kNotFound);
  EXPECT_TRUE(archive->List({})->empty());
}

TEST_F(ArchiveTest, TrendFollowsOneMeasurementAcrossReadsOfTheFamily) {
  // Object "Щит 1", cell "Кабель": its record changes from read to read.
  const std::string object = "\xD9\xE8\xF2 1";
  const std::string cell = "\xCA\xE0\xE1\xE5\xEB\xFC";
  // Puts the record under the target cell 4 and again under cell 5, which has another name. The
  // object number varies between calls, so a match must go by object name, not by number.
  auto storeWith = [&](const std::string& record, int objectNumber) {
    MeasurementStore store;
    store.SetObjectName(objectNumber, object);
    store.SetCellName(objectNumber, 4, cell);
    store.SetCellRecord(objectNumber, 4, record);
    store.SetCellName(objectNumber, 5, "other");
    store.SetCellRecord(objectNumber, 5, record);
    return store;
  };
  const auto memory = sim::MakeMemory(sim::Model::Tg50, sim::Fill::Full, 9);
  const std::string r1 = sim::ExpectedRecordText(memory, 1, 1, false);
  const std::string r2 = sim::ExpectedRecordText(memory, 1, 2, false);
  const std::string r3 = sim::ExpectedRecordText(memory, 1, 3, false);
  const std::string mx =
      sim::ExpectedRecordText(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 9), 1, 1, false);

  auto archive = Open();
  ASSERT_TRUE(archive);
  // Reads are added out of time order, and the trend must come back sorted by TakenAt: 1000, 2000,
  // 3000. The MX-41 read and the read with an empty record are left out. The TG50-1 read counts
  // with the TG50 reads.
  ASSERT_TRUE(archive->Add(InfoOf({"TG50", "0001", "0002"}, 3000), storeWith(r3, 7)));
  ASSERT_TRUE(archive->Add(InfoOf({"TG50-1", "1234", "5678"}, 1000), storeWith(r1, 2)));
  ASSERT_TRUE(archive->Add(InfoOf({"MX-41", "0007", "0193"}, 1500), storeWith(mx, 2)));
  ASSERT_TRUE(archive->Add(InfoOf({"TG50", "0001", "0002"}, 2000), storeWith(r2, 2)));
  ASSERT_TRUE(archive->Add(InfoOf({"TG50", "0001", "0002"}, 2500), storeWith("", 2)));

  // The query is decoder, object name and cell name. The decoder decides which models' reads are
  // considered.
  const auto points = archive->Trend({ResultDecoder::Earth, object, cell});
  ASSERT_TRUE(points) << points.status().message();
  ASSERT_EQ(points->size(), 3u);
  const std::string records[] = {r1, r2, r3};
  const int64_t times[] = {1000, 2000, 3000};
  for (size_t i = 0; i < 3; ++i) {
    const HistoryPoint& p = (*points)[i];
    EXPECT_EQ(p.TakenAt, times[i]);
    EXPECT_EQ(p.Cell, 4);
    EXPECT_EQ(p.ResultText, CellResultText(ResultDecoder::Earth, records[i]));
    const auto numbers = DecodeNumericResult(ResultDecoder::Earth, records[i]);
    ASSERT_TRUE(numbers);
    // Each point carries the main decoded value and its bound, exactly as DecodeNumericResult
    // gives them for that record.
    EXPECT_EQ(p.Value.Bound, numbers->Main.Bound);
    EXPECT_EQ(p.Value.Value, numbers->Main.Value);
  }
  EXPECT_EQ((*points)[0].Identity.Model, "TG50-1");
  // Point 2 comes from the read where the object was number 7, which shows that object numbers
  // need not agree between reads.
  EXPECT_EQ((*points)[2].Object, 7);

  // Under the insulation decoder only the MX-41 read matches, with the same object and cell names.
  const auto insulation = archive->Trend({ResultDecoder::Insulation, object, cell});
  ASSERT_TRUE(insulation);
  ASSERT_EQ(insulation->size(), 1u);
  // A cell name with no matches gives an empty list, not an error.
  EXPECT_TRUE(archive->Trend({ResultDecoder::Earth, object, "nothing"})->empty());
}

TEST_F(ArchiveTest, TwoWritersAtOnceKeepEveryRead) {
  auto first = Open();
  auto second = Open();
  ASSERT_TRUE(first && second);
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 5));
  constexpr int kEach = 15;
  std::atomic<int> failures{0};
  // Each writer adds kEach reads through its own connection, with times that do not overlap. Any
  // Add that fails is counted.
  auto writer = [&](Archive& archive, int64_t base) {
    for (int i = 0; i < kEach; ++i)
      if (!archive.Add(InfoOf({"MX-41", "1", "2"}, base + i), store)) ++failures;
  };
  // std::ref hands each thread a reference to its Archive; std::thread would otherwise copy the
  // argument.
  std::thread a(writer, std::ref(*first), 0);
  std::thread b(writer, std::ref(*second), 1000);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  const auto reads = first->List({});
  ASSERT_TRUE(reads);
  ASSERT_EQ(reads->size(), 2u * kEach);
  std::set<ReadId> ids;
  for (const auto& r : *reads) {
    ids.insert(r.Id);
    // Reading through the other connection shows that every write is visible to it.
    EXPECT_EQ(second->Get(r.Id)->Store, store);
  }
  // Distinct ids show that no two concurrent inserts were given the same id.
  EXPECT_EQ(ids.size(), 2u * kEach);
}

TEST_F(ArchiveTest, UnusableFilesAreLeftUntouched) {
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"text", "id;model\r\n1;MX-41\r\n"},
      {"short header", "SQLite"},
      {"damaged", std::string("SQLite format 3\0", 16) + std::string(4000, '\x5A')},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    WriteBytes(path_, f.bytes);
    const auto opened = OpenArchive(path_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.status().code(), StatusCode::kUnusable);
    // The error message must include the file name.
    EXPECT_NE(opened.status().message().find("archive.sqlite"), std::string::npos);
    EXPECT_EQ(FileBytes(path_), f.bytes);
    // No WAL file may appear beside the archive, which shows the refused open wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "archive.sqlite-wal"));
  }
}

TEST_F(ArchiveTest, DamageFoundLaterStopsEveryWrite) {
  {
    auto archive = Open();
    ASSERT_TRUE(archive);
    const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Demo, 1));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(archive->Add(InfoOf({"MX-41", "1", "2"}, i), store));
  }
  // Everything after the first page (the schema) overwritten: the tables' pages are garbage.
  std::string bytes = FileBytes(path_);
  // A file longer than 8192 bytes has pages past the first one to overwrite.
  ASSERT_GT(bytes.size(), 8192u);
  // XOR with the low byte of the offset makes the garbage vary along the file instead of repeating
  // one byte.
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A ^ (i & 0xFF));
  WriteBytes(path_, bytes);

  {
    // The schema page is whole, so the file opens; the damage shows at the first query.
    auto opened = OpenArchive(path_);
    ASSERT_TRUE(opened) << opened.status().message();
    auto archive = *opened;
    // Once the damage shows, listing, adding and removing all report kUnusable, not just the query
    // that found it.
    EXPECT_EQ(archive->List({}).status().code(), StatusCode::kUnusable);
    EXPECT_EQ(archive->Add(InfoOf({"MX-41", "1", "2"}, 9), MeasurementStore()).status().code(),
              StatusCode::kUnusable);
    EXPECT_EQ(archive->Remove(1).code(), StatusCode::kUnusable);
  }
  // The damaged bytes are still exactly as written, so no call tried to repair or rewrite the
  // file.
  EXPECT_EQ(FileBytes(path_), bytes);
}

TEST_F(ArchiveTest, NewerSchemaAndForeignDatabasesAreNotChanged) {
  const struct {
    const char* what;
    const char* sql;
  } cases[] = {
      {"newer",
       "PRAGMA application_id = 1447969874; PRAGMA user_version = 99;"
       "CREATE TABLE reads(id INTEGER PRIMARY KEY, future BLOB);"},
      {"foreign", "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh file, which RunSql creates.
    std::filesystem::remove(path_);
    RunSql(path_, c.sql);
    // The bytes are taken after RunSql has closed its connection, so the comparison sees only what
    // the refused open might change.
    const std::string before = FileBytes(path_);
    const auto opened = OpenArchive(path_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.status().code(), StatusCode::kUnusable);
    EXPECT_EQ(FileBytes(path_), before);
  }
}

TEST_F(ArchiveTest, ReadOnlyArchiveListsAndGivesReadsButTakesNone) {
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Tg50, sim::Fill::Demo, 2));
  ReadId id = 0;
  {
    auto archive = Open();
    ASSERT_TRUE(archive);
    id = *archive->Add(InfoOf({"TG50", "1", "2"}, 10), store);
  }
  // Removing the owner's write permission makes the archive open in read-only mode instead of
  // failing.
  std::filesystem::permissions(
      path_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const std::string before = FileBytes(path_);
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->ReadOnly());
  const auto reads = archive->List({});
  ASSERT_TRUE(reads) << reads.status().message();
  ASSERT_EQ(reads->size(), 1u);
  EXPECT_EQ(archive->Get(id)->Store, store);
  // Writes are refused with kReadOnly rather than kUnusable, and nothing reaches the file.
  EXPECT_EQ(archive->Add(InfoOf({"TG50", "1", "2"}, 11), store).status().code(),
            StatusCode::kReadOnly);
  EXPECT_EQ(archive->Remove(id).code(), StatusCode::kReadOnly);
  // Closing before comparing means anything written on close would also show in the byte
  // comparison.
  archive.reset();
  EXPECT_EQ(FileBytes(path_), before);
}

TEST_F(ArchiveTest, OlderSchemasAreBroughtUpToDate) {
  // Version 1 lacks the family column, the result count and the object-name index. Version 2 has
  // those but no verdicts, so each case starts the migration from a different schema.
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    std::filesystem::remove(path_);
    // An archive as the first schema left it: no family, no result count, no object-name index;
    // the second added those, but kept no verdicts.
    const auto memory = sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 4);
    const std::string record = sim::ExpectedRecordText(memory, 1, 1, false);
    std::string sql =
        "PRAGMA application_id = 1447969874; PRAGMA user_version = 1;"
        "CREATE TABLE reads(id INTEGER PRIMARY KEY, taken_at INTEGER NOT NULL, model BLOB NOT NULL,"
        " serial1 BLOB NOT NULL, serial2 BLOB NOT NULL, bt_name TEXT NOT NULL,"
        " bt_address TEXT NOT NULL, source TEXT NOT NULL, complete INTEGER NOT NULL);"
        "CREATE INDEX reads_by_time ON reads(taken_at, id);"
        "CREATE TABLE objects(read_id INTEGER NOT NULL, object INTEGER NOT NULL,"
        " name BLOB NOT NULL, PRIMARY KEY(read_id, object)) WITHOUT ROWID;"
        "CREATE TABLE cells(read_id INTEGER NOT NULL, object INTEGER NOT NULL,"
        " cell INTEGER NOT NULL, name BLOB NOT NULL, record BLOB NOT NULL,"
        " PRIMARY KEY(read_id, object, cell)) WITHOUT ROWID;"
        "INSERT INTO reads VALUES(1, 500, CAST('MX-41' AS BLOB), CAST('0007' AS BLOB),"
        " CAST('0193' AS BLOB), 'MX-41 0007-0193', '', 'instrument', 1);"
        "INSERT INTO objects VALUES(1, 3, CAST('Panel' AS BLOB));"
        "INSERT INTO cells VALUES(1, 3, 9, CAST('Cable' AS BLOB), CAST('" +
        record +
        "' AS BLOB));"
        "INSERT INTO cells VALUES(1, 3, 10, CAST('Empty' AS BLOB), CAST('' AS BLOB));";
    // Family 2 and one result are set by hand, so the version-2 file already holds the values the
    // checks below expect.
    if (version == 2) {
      sql +=
          "ALTER TABLE reads ADD COLUMN family INTEGER NOT NULL DEFAULT 0;"
          "ALTER TABLE reads ADD COLUMN results INTEGER NOT NULL DEFAULT 0;"
          "CREATE INDEX objects_by_name ON objects(name, read_id, object);"
          "UPDATE reads SET family = 2, results = 1; PRAGMA user_version = 2;";
    }
    RunSql(path_, sql.c_str());

    auto archive = Open();
    ASSERT_TRUE(archive);
    const auto reads = archive->List({});
    ASSERT_TRUE(reads) << reads.status().message();
    ASSERT_EQ(reads->size(), 1u);
    // One result: cell 9 holds a record, and cell 10's record is empty.
    EXPECT_EQ((*reads)[0].Results, 1);
    EXPECT_EQ((*reads)[0].Info.BluetoothName, "MX-41 0007-0193");
    const auto points = archive->Trend({ResultDecoder::Insulation, "Panel", "Cable"});
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 1u);
    EXPECT_EQ((*points)[0].ResultText, CellResultText(ResultDecoder::Insulation, record));
    // The old read is judged by the built-in set on the way.
    const CellVerdicts expected =
        JudgeCell(ResultDecoder::Insulation, record, "", "", BuiltInNormSet());
    EXPECT_EQ((*points)[0].Judged.Kind, expected.Items[0].Kind);
    const auto kept = archive->KeptVerdicts(1);
    ASSERT_TRUE(kept) << kept.status().message();
    ASSERT_EQ(kept->Cell(3, 9).Count, expected.Count);
    EXPECT_EQ(kept->Cell(3, 9).Items[0].Value, expected.Items[0].Value);
    // Failed counts 1 only when the built-in verdict for cell 9 fails.
    EXPECT_EQ((*reads)[0].Failed, expected.Fails() ? 1 : 0);
    const auto stored = archive->Get(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Store.CellRecord(3, 9), record);
    EXPECT_EQ(stored->Store.CellName(3, 10), "Empty");
    // New reads go in beside the old one; opening again migrates nothing more.
    ASSERT_TRUE(archive->Add(InfoOf({"MX-41", "0007", "0193"}, 600), MeasurementStore()));
    archive.reset();
    auto again = Open();
    ASSERT_TRUE(again);
    // Both the migrated read and the new one are listed after reopening.
    EXPECT_EQ(again->List({})->size(), 2u);
  }
}

// Versions before 9 kept a row per verdict; their reads keep them there and show the same
// verdicts as before, in the list, the read's verdicts and the history.
TEST_F(ArchiveTest, VerdictRowsOfAnOlderFileAreKeptAsTheyWere) {
  const std::string record =
      sim::ExpectedRecordText(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 4), 1, 1, false);
  MeasurementStore store;
  store.SetObjectName(3, "Panel");
  // Two cells share one record, so any difference between their verdicts can only come from the
  // rows inserted below.
  for (const int cell : {1, 2}) {
    store.SetCellName(3, cell, cell == 1 ? "A" : "B");
    store.SetCellRecord(3, cell, record);
  }
  const std::string normId = "strict";
  {
    auto archive = Open();
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->Add(InfoOf({"MX-41", "0007", "0193"}, 500), store));
  }
  // Out of order, as another program might have left them; the last two no cell can have.
  RunSql(path_, (std::string(test::kVerdictRowsBeforeVersion9) +
                 "INSERT INTO verdicts VALUES(1, 3, 2, 0, 'insulation', 0.25, 'exact', 'fail', 0);"
                 "INSERT INTO verdicts VALUES(1, 3, 1, 1, 'absorption', 1.5, 'exact', 'none', "
                 "NULL);"
                 "INSERT INTO verdicts VALUES(1, 3, 1, 0, 'insulation', 120, 'above', 'pass', 0);"
                 "INSERT INTO verdicts VALUES(1, 0, 5, 0, 'insulation', 1, 'exact', 'fail', NULL);"
                 "INSERT INTO verdicts VALUES(1, 3, 3, 7, 'insulation', 1, 'exact', 'fail', NULL);"
                 "DELETE FROM read_norms; INSERT INTO read_norms VALUES(1, 0, 'strict', "
                 "'insulation', 'at-least', 1e15, 0, '', 0, 'Своя', 'п. 1');"
                 "UPDATE reads SET failed = 1; PRAGMA user_version = 8;")
                    .c_str());
  // Opening twice checks that the first open neither rewrote nor dropped the old verdict rows.
  for (const int opening : {1, 2}) {
    SCOPED_TRACE(opening);
    auto archive = Open();
    ASSERT_TRUE(archive);
    // Failed was set to 1 by hand, and that value is what gets listed.
    EXPECT_EQ(archive->List({})->front().Failed, 1);
    const auto kept = archive->KeptVerdicts(1);
    ASSERT_TRUE(kept) << kept.status().message();
    EXPECT_EQ(kept->JudgedCells(), 2);
    const CellVerdicts& a = kept->Cell(3, 1);
    ASSERT_EQ(a.Count, 2u);
    // Items follow the fourth column of the rows, not the order they were inserted: the index-0
    // pass row was inserted after the index-1 absorption row.
    EXPECT_EQ(a.Items[0].Kind, VerdictKind::Pass);
    EXPECT_EQ(a.Items[0].Value, (JudgedValue{120, ValueBound::Above}));
    // Rows with 0 in their last column get the read_norms entry with 0 in its second column, whose
    // id is "strict". The absorption row with NULL there gets no norm.
    ASSERT_TRUE(a.Items[0].By);
    EXPECT_EQ(a.Items[0].By->Id, normId);
    EXPECT_EQ(a.Items[1].Judged, Quantity::Absorption);
    EXPECT_EQ(a.Items[1].Kind, VerdictKind::None);
    EXPECT_FALSE(a.Items[1].By);
    EXPECT_EQ(kept->Cell(3, 2).Items[0].Value, (JudgedValue{0.25, ValueBound::Exact}));
    // Cell 3 holds no record, so the row written for it gives it no verdicts.
    EXPECT_EQ(kept->Cell(3, 3).Count, 0u);
    const auto points = archive->Trend({ResultDecoder::Insulation, "Panel", "B"});
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 1u);
    // The trend shows the kept fail verdict for cell B, not a fresh judgement of its record.
    EXPECT_EQ((*points)[0].Judged.Kind, VerdictKind::Fail);
    ASSERT_TRUE((*points)[0].Judged.By);
    EXPECT_EQ((*points)[0].Judged.By->Id, normId);
  }
  // They travel to the server with the read.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.string().c_str(), &db), SQLITE_OK);
  {
    // KeptRows reads the stored rows of a read for the server. Only the three rows that belong to
    // real cells come back, cell 1 first, together with the one kept norm.
    sqlite::KeptRows rows(db);
    ASSERT_EQ(rows.PrepareCode(), SQLITE_OK);
    sync::ReadCells cells;
    sync::ReadVerdicts verdicts;
    EXPECT_EQ(rows.Read(1, cells, verdicts), SQLITE_OK);
    ASSERT_EQ(verdicts.Verdicts.size(), 3u);
    EXPECT_EQ(verdicts.Verdicts[0].Cell, 1);
    EXPECT_EQ(verdicts.Verdicts[2].Verdict, "fail");
    EXPECT_EQ(verdicts.Norms.size(), 1u);
  }
  // The raw handle is closed only after KeptRows has gone out of scope.
  sqlite3_close(db);
}

TEST_F(ArchiveTest, MissingFolderIsCreated) {
  // Two folder levels are missing; opening and adding must create them along with the file.
  path_ = dir_ / "deeper" / "still" / "archive.sqlite";
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->Add(InfoOf({"MX-41", "1", "2"}, 1), MeasurementStore()));
  EXPECT_TRUE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace vandrel
