// How the local SQLite archive keeps a read's verdicts (schema version 9): one row per object of
// the read, object_verdicts (read, object) -> that object's verdicts packed in one value, in the
// layout the server carries a read's verdicts in (archive/SyncPayload.h), holding only the
// object's own rows, in the order (cell, item). A full read has some 22,000 verdicts: kept one
// SQLite row each (versions 3 to 8), they cost twice as much to write as the read's 10,000 cells
// and set the pace of archiving a read and of downloading one from the server.
//
// The norms the verdicts name stay in read_norms, one row per norm.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/SyncPayload.h"

namespace vandrel::sqlite {

inline constexpr int kObjectVerdictsSchemaVersion = 9;

// Brings an archive of version 8 (a verdicts table with one row per verdict) to
// kObjectVerdictsSchemaVersion; inside the caller's transaction. The SQLite code.
int MigrateToObjectVerdicts(sqlite3* db);

// Puts verdict rows in the order they are kept (object, cell, item) and leaves out the ones no
// cell can have: objects and cells outside 1..100, items beyond a cell's three; of rows for the
// same object, cell and item the first one stays.
void OrderVerdictRows(std::vector<sync::VerdictRow>& rows);

// Inserts a read's verdict rows, ordered by OrderVerdictRows, one row per object that has any.
// The SQLite code.
int InsertObjectVerdicts(sqlite3* db, int64_t read, const std::vector<sync::VerdictRow>& rows);

// Appends the verdicts kept for one object to rows, each with that object's number. A value that
// does not unpack (a file changed by hand) gives none and false.
bool UnpackObjectVerdicts(std::string_view packed, int object, std::vector<sync::VerdictRow>& rows);

}  // namespace vandrel::sqlite
