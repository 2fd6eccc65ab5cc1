// The server schema as the sync and the server commands see it (not part of the interface).
#pragma once

#include <string>

#include "archive/PgDb.h"
#include "files/Status.h"

namespace vandrel::pg {

// The key of the advisory lock that every writer of reads and tombstones holds for its
// transaction: rows then become visible in the order of their sequence numbers, so a reader
// that has seen number N never later meets a smaller one.
inline constexpr const char* kLockChanges = "SELECT pg_advisory_xact_lock(5642052, 1)";

// Connects; kUnusable "Сервер «...» недоступен: <libpq's message>" when it cannot.
Status Connect(Connection& connection, const std::string& conninfo);

// Checks that the connected database holds our schema at the present version; kUnusable with
// the reason otherwise. Writes nothing.
Status CheckSchema(Connection& connection);

// A message of libpq or the server for the user: the Russian reason, then the original text
// (on one line) in brackets; the original alone when the reason is not known.
std::string Reason(const std::string& libpqMessage);

// The server as named in messages: host, port and database, never the password.
std::string ServerName(const Connection& connection);

// A sync broken off half way (kIoError): what was transferred is kept, and running the sync
// again finishes it. The reason is the server's (the result's error, else the connection's) or
// the local archive's SQLite error.
Status SyncBroken(const std::string& reason);
Status SyncServerBroken(const Connection& server, const Result& result);
Status SyncLocalBroken(const std::string& archive, int sqliteCode);

}  // namespace vandrel::pg
