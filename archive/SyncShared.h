// The laboratory's shared items: its norm sets and the settings its protocols use (name,
// address, accreditation, each instrument's calibration certificate). Each is a key and a value
// (bytes) with a revision on the server; the last writer wins.
//
// The local archive keeps each item's value as last seen here and the server's revision it came
// from. A sync uploads the items changed here, on condition that their revision is still the
// server's (else the server's newer value replaces the local one and the user is told), then
// downloads every item whose revision differs from the local one.
//
// The settings file and the norm-set files are not the archive's: the caller hands their present
// values over before the sync (StageSharedItems) and writes the server's values back after it
// (TakeSharedUpdates, then SharedItemsApplied).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/Status.h"

struct sqlite3;

namespace vandrel {

namespace pg {
class Connection;
}

// Key to value; the values of settings are UTF-8 text, a norm set is its file's bytes.
using SharedValues = std::map<std::string, std::string>;

// A norm set's key is this prefix and the file's name (UTF-8) in the norm-set folder.
inline constexpr std::string_view kSharedNormSetPrefix = "norms/";
// The largest value of a norm set (the norm-set reader's own limit) and of a setting.
inline constexpr size_t kMaxSharedNormSetBytes = 1 << 20;
inline constexpr size_t kMaxSharedSettingBytes = 4096;

// True for a key this program shares: laboratory/name, laboratory/address,
// laboratory/accreditation, calibration/<MODEL>_<SERIAL>/certificate|validUntil (letters,
// digits, '-', '_', '.'), and norms/<NAME>.txt where NAME is a file name that every platform can
// hold (no folder separators, control or reserved characters, no leading dot).
bool IsSharedKey(std::string_view key);

// Why the value may not be shared under the key ("" when it may): a key that is not shared, a
// value too long or not UTF-8, a norm set with an error (its file, line and message).
std::string SharedValueProblem(std::string_view key, std::string_view value);

// The item as a Russian phrase in the genitive, for messages: "названия лаборатории",
// "набора норм «Мой набор.txt»", "свидетельства о поверке прибора MX-41_0007-0193".
std::string SharedItemText(std::string_view key);

// Records the items' present values in the archive: a value that differs from the one last seen
// is an edit, to be uploaded by the next sync. An item whose server value has not been written
// out yet is left alone. Items that may not be shared are not recorded; each gives one Russian
// line saying which and why (a norm set with an error: "Набор норм «…» не отправлен на сервер:
// …"). kUnusable when the archive cannot be used.
Result<std::vector<std::string>> StageSharedItems(const std::filesystem::path& archive,
                                                  const SharedValues& items);

struct SharedUpdates {
  // The server's values not yet written to the settings or the files.
  SharedValues ToApply;
  // One Russian line per edit made here that a newer one from another computer replaced
  // ("Ваше изменение … заменено более новым с компьютера …"); each is handed out once.
  std::vector<std::string> Replaced;
  // The keys of those edits (a norm set's replaced text is worth keeping aside).
  std::vector<std::string> ReplacedKeys;
};
Result<SharedUpdates> TakeSharedUpdates(const std::filesystem::path& archive);

// These values are now in the settings or the files (an item changed meanwhile stays to apply).
Status SharedItemsApplied(const std::filesystem::path& archive, const SharedValues& written);

// The sync's step for the shared items, on the sync's own connections (archive: the name shown
// in messages). kIoError when it broke off (run again, it finishes).
Status SyncSharedItems(sqlite3* db, pg::Connection& server, const std::string& archive);

}  // namespace vandrel
