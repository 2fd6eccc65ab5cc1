// How the local SQLite archive keeps a read's verdicts. From schema version 9 on, one row per
// object of the read: object_verdicts (read, object) -> that object's verdicts packed in one
// value, in the layout the server carries a read's verdicts in (archive/SyncPayload.h), holding
// only the object's own rows, in the order (cell, item). A full read has some 22,000 verdicts:
// kept one SQLite row each, they cost twice as much to write as the read's 10,000 cells and set
// the pace of archiving a read and of downloading one from the server.
//
// The reads kept before version 9 keep their verdicts where they are, in the verdicts table of
// one row per verdict (read, object, cell, item), which nothing writes any more: converting
// them would keep an office's archive of thousands of full reads closed for minutes on its
// first opening. A read has its verdicts in one of the two tables, never in both.
//
// The norms the verdicts name stay in read_norms, one row per norm.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/SqliteDb.h"
#include "archive/SyncPayload.h"

namespace vandrel::sqlite {

inline constexpr int kObjectVerdictsSchemaVersion = 9;

// Brings an archive of version 8 to kObjectVerdictsSchemaVersion; inside the caller's
// transaction. The SQLite code.
int MigrateToObjectVerdicts(sqlite3* db);

// Puts verdict rows in the order they are kept (object, cell, item) and leaves out the ones no
// cell can have: objects and cells outside 1..100, items beyond a cell's three; of rows for the
// same object, cell and item the first one stays.
void OrderVerdictRows(std::vector<sync::VerdictRow>& rows);
// Whether rows are already as OrderVerdictRows leaves them (as every writer of ours sends them).
bool VerdictRowsInOrder(const std::vector<sync::VerdictRow>& rows);

// Inserts a read's verdict rows, ordered by OrderVerdictRows, one row per object that has any.
// The SQLite code.
int InsertObjectVerdicts(sqlite3* db, int64_t read, const std::vector<sync::VerdictRow>& rows);

// A read's kept verdicts from either layout, with statements prepared once for many reads.
class KeptVerdictRows {
 public:
  explicit KeptVerdictRows(sqlite3* db);
  // SQLITE_OK when every statement was prepared.
  int PrepareCode() const;
  // Appends the read's verdict rows, in the order (object, cell, item); the SQLite code.
  int Read(int64_t read, std::vector<sync::VerdictRow>& rows);

 private:
  Statement packed_, rows_;
};

// The verdict row of a kept row of the verdicts table, from the given column on: quantity,
// value, value_bound, verdict, norm.
sync::VerdictRow VerdictRowOf(const Statement& row, int first, int object, int cell, int item);

}  // namespace vandrel::sqlite
