// The protocol register's part of the server schema and of the sync (not part of the interface).
//
// Every protocol a laptop records, with a final or a provisional number, goes to the server's
// register once, with the computer and the user that wrote it, so that the office sees every
// laptop's protocols in one list. A provisional number (N/YYYY-Л) runs per laptop, so two laptops
// may both have written "3/2026-Л": the office tells them apart by the computer beside them, and
// the server keys each entry by its own UUID, so nothing is lost or merged.
#pragma once

#include <sqlite3.h>

#include <string>

#include "archive/PgDb.h"
#include "files/Status.h"

namespace vandrel::pg {

// The server migration step that adds the register (inside init-server's transaction; the
// caller sets the schema version).
extern const char* const kAddProtocolRegister;

// Uploads the local register entries the server lacks, in one server transaction; an entry the
// server already has changes nothing, so a sync cut here is simply run again. archive: the local
// archive as named in messages. kIoError (the sync broke off) on a failure.
Status UploadProtocolRegister(sqlite3* db, Connection& server, const std::string& archive);

}  // namespace vandrel::pg
