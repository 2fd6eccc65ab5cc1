// What the local archive keeps for the sync with the laboratory's server: a UUID for every read
// (also for reads archived before there was a server), and a tombstone for every removed read.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

// Opens its own connection to the archive file, runs one statement and gathers the first column of
// every row as text, then closes the connection so that later opens of the archive find the file
// free. It checks with EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
// functions that return void.
std::vector<std::string> Column(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> values;
  // The loop stops on SQLITE_DONE and also on any error code, so a failing statement just gives
  // fewer values, and the caller's comparison is what reports it.
  while (sqlite3_step(statement) == SQLITE_ROW)
    values.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return values;
}

class SyncSchemaTest : public test::ArchiveFolder {};

TEST_F(SyncSchemaTest, ExistingReadsGetUuidsAndRemovedReadsLeaveTombstones) {
  {
    // An archive of the first layout with two reads, as an older program left it.
    sqlite3* db = nullptr;
    // The archive is written by hand as layout 1 (user_version 1, no uuid column, no tombstones
    // table), so the Open() below has to migrate it.
    ASSERT_EQ(sqlite3_open(path_.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA application_id = 1447969874; PRAGMA user_version = 1;"
                           "CREATE TABLE reads(id INTEGER PRIMARY KEY, taken_at INTEGER NOT NULL,"
                           " model BLOB NOT NULL, serial1 BLOB NOT NULL, serial2 BLOB NOT NULL,"
                           " bt_name TEXT NOT NULL, bt_address TEXT NOT NULL, source TEXT NOT NULL,"
                           " complete INTEGER NOT NULL);"
                           "CREATE INDEX reads_by_time ON reads(taken_at, id);"
                           "CREATE TABLE objects(read_id INTEGER NOT NULL, object INTEGER NOT NULL,"
                           " name BLOB NOT NULL, PRIMARY KEY(read_id, object)) WITHOUT ROWID;"
                           "CREATE TABLE cells(read_id INTEGER NOT NULL, object INTEGER NOT NULL,"
                           " cell INTEGER NOT NULL, name BLOB NOT NULL, record BLOB NOT NULL,"
                           " PRIMARY KEY(read_id, object, cell)) WITHOUT ROWID;"
                           "INSERT INTO reads VALUES(1, 500, CAST('MX-41' AS BLOB), X'', X'', '',"
                           " '', 'instrument', 1);"
                           "INSERT INTO reads VALUES(2, 600, CAST('TG50' AS BLOB), X'', X'', '',"
                           " '', 'file', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  auto archive = Open();
  ASSERT_TRUE(archive);
  // A third read is added after the migration, so the checks below cover both UUIDs filled in for
  // old rows and a UUID given to a new row.
  ASSERT_TRUE(archive->Add({}, MeasurementStore()));
  // Reaching 9 from 1 shows that Open() walks the file through every later layout, not only the
  // next one.
  EXPECT_EQ(Column(path_, "PRAGMA user_version"), std::vector<std::string>{"9"});
  const auto uuids = Column(path_, "SELECT uuid FROM reads ORDER BY id");
  ASSERT_EQ(uuids.size(), 3u);
  // Lower-case hex with the version digit 4 and a variant digit of 8, 9, a or b: the random UUID
  // form of RFC 4122.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const std::string& uuid : uuids) EXPECT_TRUE(std::regex_match(uuid, v4)) << uuid;
  // A set of three shows that the two migrated rows and the new one got distinct UUIDs, not one
  // shared value.
  EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), 3u);
  EXPECT_EQ(Column(path_, "SELECT count(*) FROM reads WHERE uploaded = 0"),
            std::vector<std::string>{"3"});

  // Removing id 1 a second time must give kNotFound and must not write a second tombstone. The
  // query below expects exactly one row, and it is uuids[0] because the UUIDs were read ordered by
  // id.
  ASSERT_TRUE(archive->Remove(1));
  EXPECT_EQ(archive->Remove(1).code(), StatusCode::kNotFound);
  EXPECT_EQ(Column(path_, "SELECT uuid FROM tombstones WHERE uploaded = 0"),
            std::vector<std::string>{uuids[0]});
}

}  // namespace
}  // namespace vandrel
