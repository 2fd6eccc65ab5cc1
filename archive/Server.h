// The laboratory's shared archive on a PostgreSQL server, and the sync of a laptop's archive
// with it.
//
// The local archive stays the working copy; the server holds every laptop's reads. Reads are
// never edited and carry a UUID, so a sync uploads what the server lacks (a read it already has
// changes nothing) and downloads what is new by the server's own sequence; a removed read leaves
// a tombstone that travels the same way. A sync cut anywhere is simply run again.
//
// The connection is a libpq connection string or URI; passwords come from libpq's password or
// service file, never from the program's settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "files/Status.h"

namespace vandrel {

// The server schema's version that this program writes.
inline constexpr int kServerSchemaVersion = 4;

enum class ServerInit { Created, Upgraded, UpToDate };

// Creates our schema in the database, or brings an older one of ours to the present version;
// run again it changes nothing. A database whose "vandrel" schema holds tables that are not ours,
// or our schema of a newer version, is refused (kUnusable) without writing anything; a server
// that cannot be reached gives kUnusable with libpq's message.
Result<ServerInit> InitServer(const std::string& conninfo);

// The one line init-server prints for an outcome (Russian).
std::string ServerInitText(ServerInit outcome);

// Connects and checks that the database holds our schema at the present version; for the
// settings dialog's test of a connection. kUnusable with the reason otherwise.
Status CheckServer(const std::string& conninfo);

// What a sync moved: reads and tombstones.
struct SyncCounts {
  int64_t Uploaded = 0;
  int64_t Downloaded = 0;
};

// The points between a sync's steps, where it may be cut without losing anything.
enum class SyncStep {
  Checked,             // connected, the server's schema checked
  UploadedReads,       // one batch of reads is on the server
  UploadedTombstones,  // the local tombstones are on the server
  DownloadedReads,     // one batch of the server's reads is in the local archive
};

struct SyncOptions {
  // Called after each step (tests cut the connection or stop the server there).
  std::function<void(SyncStep)> AfterStep;
  // Reads per batch; a batch is one transaction on each side.
  int UploadReads = 50;
  int DownloadReads = 50;
};

// Syncs the archive file with the server once. kUnusable: the archive or the server cannot be
// used (nothing was transferred); kIoError: the sync broke off half way (what was transferred is
// kept; running it again finishes it).
Result<SyncCounts> SyncArchive(const std::filesystem::path& archive, const std::string& conninfo,
                               const SyncOptions& options = {});

// The local reads and tombstones that the server does not have yet.
Result<int64_t> PendingUploads(const std::filesystem::path& archive);

// The next protocol number of the year from the server's counter ("N/YYYY"); two callers at
// the same time never get the same number. boundSeconds > 0 bounds the connection's time-out
// whatever the connection string says.
Result<std::string> TakeServerProtocolNumber(const std::string& conninfo, int year,
                                             int boundSeconds = 0);

// One protocol of the laboratory's register on the server: every laptop's protocols, uploaded by
// the sync. Entry.Read is 0 (a local id means nothing on the server): ReadUuid names the read.
struct ServerProtocolEntry {
  ProtocolEntry Entry;
  std::string ReadUuid;  // empty for a protocol of a data file
  std::string Computer;  // the computer that wrote it: tells provisional numbers apart
  std::string UserName;
};

// The server's register, newest first (by year, number; of one number the final one first,
// then by computer).
Result<std::vector<ServerProtocolEntry>> ServerProtocols(const std::string& conninfo);

}  // namespace vandrel
