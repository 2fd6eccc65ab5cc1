// The sync of the laboratory's shared items (see SyncShared.h). The server's table is
// vandrel.shared_settings (key, value, revision, who changed it and when); the local one is
// shared_items (SqliteSync.h). An upload is one conditional statement: it writes only where the
// server's revision is still the one the local edit started from, so of two laptops editing the
// same item the later sync finds the revision moved on and takes the server's value instead.
#include "archive/SyncShared.h"

#include <sqlite3.h>

#include <array>
#include <optional>

#include "archive/Archive.h"
#include "archive/PgDb.h"
#include "archive/PgSchema.h"
#include "archive/SqliteDb.h"
#include "archive/SqliteSync.h"
#include "files/FileCalls.h"
#include "files/SystemErrors.h"
#include "norms/Norms.h"

namespace vandrel {
namespace {

using sqlite::Statement;
using sqlite::Transaction;

// Longest instrument id accepted between "calibration/" and the following slash, in bytes.
constexpr size_t kMaxCalibrationIdBytes = 64;
// Longest norm-set file name in bytes, the ".txt" included.
constexpr size_t kMaxNormSetNameBytes = 200;
constexpr std::string_view kNormSetExtension = ".txt";
constexpr std::string_view kCalibrationPrefix = "calibration/";

// edited: see MigrateToSharedSchema.
constexpr int kUnchanged = 0;
// kEdited marks a value changed here that Upload may send (it selects edited = 1);
// kEditedUnsendable marks a change that failed SharedValueProblem, so it is never uploaded but
// still counts as an edit when Download replaces it.
constexpr int kEdited = 1;
constexpr int kEditedUnsendable = 2;

// Walks the text sequence by sequence from each lead byte: below 0x80 one byte, 110xxxxx two,
// 1110xxxx three, 11110xxx four; any other lead, such as a stray continuation byte, fails. Each
// continuation byte must be 10xxxxxx. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at
// least 0x80, so it passes.
bool ValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here instead of reading past the end.
    if (text.size() - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 a two-byte form needs), values
    // above U+10FFFF and UTF-16 surrogate halves.
    constexpr std::array<uint32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    at += length;
  }
  return true;
}

// Accepts 1 to 64 ASCII letters, digits, '-', '_' or '.', so an id can never contain a slash or a
// non-ASCII byte.
bool CalibrationId(std::string_view id) {
  if (id.empty() || id.size() > kMaxCalibrationIdBytes) return false;
  for (char c : id) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!fits) return false;
  }
  return true;
}

// A file name that Linux and Windows both can hold, in the folder itself, ending ".txt".
bool NormSetFileName(std::string_view name) {
  // At least one byte must come before ".txt"; a name of exactly ".txt" fails here, which also
  // keeps the stem below non-empty for stem.back().
  if (name.size() <= kNormSetExtension.size() || name.size() > kMaxNormSetNameBytes) return false;
  if (name.substr(name.size() - kNormSetExtension.size()) != kNormSetExtension) return false;
  // After these, control bytes and the punctuation Windows forbids are refused, then a stem ending
  // in a space or dot, then the device names CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 in
  // any ASCII case; for example, "com3.txt" fails.
  if (!ValidUtf8(name) || name.front() == '.' || name.front() == ' ') return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string::npos)
      return false;
  }
  const std::string_view stem = name.substr(0, name.size() - kNormSetExtension.size());
  if (stem.back() == ' ' || stem.back() == '.') return false;
  std::string upper;
  // Only ASCII letters are upper-cased; the bytes of multi-byte characters pass unchanged, so only
  // an ASCII stem can equal a device name.
  for (char c : stem) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* reserved : {"CON", "PRN", "AUX", "NUL"})
    if (upper == reserved) return false;
  if (upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
      upper[3] >= '1' && upper[3] <= '9')
    return false;
  return true;
}

// What follows the prefix in such a key is the norm set's file name.
bool NormSetKey(std::string_view key) { return key.rfind(kSharedNormSetPrefix, 0) == 0; }

std::string NormSetName(std::string_view key) {
  return std::string(key.substr(kSharedNormSetPrefix.size()));
}

// The sentence that says an item did not go up.
std::string NotSent(std::string_view key, const std::string& reason) {
  // Norm sets are named by their file name; every other key is named through SharedItemText.
  if (NormSetKey(key))
    return "Набор норм «" + NormSetName(key) + "» не отправлен на сервер: " + reason;
  return "Значение " + SharedItemText(key) + " не отправлено на сервер: " + reason;
}

std::string ReplacedText(std::string_view key, const std::string& computer,
                         const std::string& user) {
  std::string text = "Ваше изменение " + SharedItemText(key) +
                     " заменено более новым с компьютера «" + computer + "»";
  // The user is left out when the server recorded none.
  if (!user.empty()) text += " (пользователь " + user + ")";
  return text + ".";
}

using LocalDb = sqlite::SyncConnection;

std::string LocalText(const std::filesystem::path& path, int code) {
  return "Архив «" + filecalls::ShownPath(path) + "»: " + errors::SqliteText(code);
}

}  // namespace

// Shared keys are the three fixed laboratory keys, norm-set keys whose rest is a portable file
// name, and "calibration/ID/certificate" or "calibration/ID/validUntil". For example,
// "calibration/M2_123/validUntil" is shared, but "calibration/M2/123/validUntil" is not: its id is
// "M2", and the field after it is "123/validUntil".
bool IsSharedKey(std::string_view key) {
  for (const char* fixed : {"laboratory/name", "laboratory/address", "laboratory/accreditation"})
    if (key == fixed) return true;
  if (NormSetKey(key)) return NormSetFileName(key.substr(kSharedNormSetPrefix.size()));
  if (key.rfind(kCalibrationPrefix, 0) != 0) return false;
  const std::string_view rest = key.substr(kCalibrationPrefix.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos || !CalibrationId(rest.substr(0, slash))) return false;
  const std::string_view field = rest.substr(slash + 1);
  return field == "certificate" || field == "validUntil";
}

// An empty result means the value may go to the server; otherwise it is a reason for the user. The
// checks run in order: the key, the size limit (norm sets have their own), UTF-8 without a NUL
// byte, and for norm sets whether ParseNormSet accepts the text. StageSharedItems,
// TakeSharedUpdates, Upload and DownloadOne each call it.
std::string SharedValueProblem(std::string_view key, std::string_view value) {
  if (!IsSharedKey(key))
    return NormSetKey(key) ? "такое имя файла допустимо не на всех компьютерах"
                           : "этот параметр не передаётся на сервер";
  const size_t limit = NormSetKey(key) ? kMaxSharedNormSetBytes : kMaxSharedSettingBytes;
  if (value.size() > limit) return "больше " + std::to_string(limit) + " байт";
  if (!ValidUtf8(value) || value.find('\0') != std::string_view::npos)
    return "текст не в кодировке UTF-8";
  if (NormSetKey(key)) {
    const NormSetParse parsed = ParseNormSet(value, NormSetName(key));
    if (!parsed.Set) return parsed.Error ? parsed.Error->Text() : "набор норм с ошибкой";
  }
  return {};
}

std::string SharedItemText(std::string_view key) {
  if (key == "laboratory/name") return "названия лаборатории";
  if (key == "laboratory/address") return "адреса лаборатории";
  if (key == "laboratory/accreditation") return "сведений об аккредитации лаборатории";
  if (NormSetKey(key)) return "набора норм «" + NormSetName(key) + "»";
  if (key.rfind(kCalibrationPrefix, 0) == 0) {
    const std::string_view rest = key.substr(kCalibrationPrefix.size());
    const size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      std::string instrument(rest.substr(0, slash));
      // MODEL_SERIAL, as the settings keep it; shown as the instrument's name is.
      if (const size_t at = instrument.rfind('_'); at != std::string::npos) instrument[at] = ' ';
      const std::string_view field = rest.substr(slash + 1);
      if (field == "certificate") return "свидетельства о поверке прибора " + instrument;
      if (field == "validUntil") return "срока действия поверки прибора " + instrument;
    }
  }
  // Any other key is shown quoted, exactly as it stands.
  return "«" + std::string(key) + "»";
}

// Records the given values in shared_items in one local transaction, marking each change as an
// edit, and returns one NotSent sentence per value that cannot go up. Items whose server value
// still waits to be applied are left alone, and a row is written only when its value or edited
// state actually changes.
Result<std::vector<std::string>> StageSharedItems(const std::filesystem::path& archive,
                                                  const SharedValues& items) {
  LocalDb local;
  if (Status opened = sqlite::OpenForSync(archive, local, false); !opened) return opened;
  auto failed = [&](int code) {
    return Status::Error(StatusCode::kIoError, LocalText(archive, code));
  };
  Transaction transaction(local.db);
  if (int code = transaction.Begin(); code != SQLITE_OK) return failed(code);
  Statement row(local.db, "SELECT value, edited, to_apply FROM shared_items WHERE key = ?");
  Statement insert(local.db,
                   "INSERT INTO shared_items(key, value, revision, edited) VALUES(?, ?, 0, ?)");
  Statement update(local.db, "UPDATE shared_items SET value = ?, edited = ? WHERE key = ?");
  for (const Statement* s : {&row, &insert, &update})
    if (!s->Prepared()) return failed(s->PrepareCode());
  std::vector<std::string> told;
  for (const auto& [key, value] : items) {
    row.BindText(1, key);
    int code = row.Step();
    if (code != SQLITE_ROW && code != SQLITE_DONE) return failed(code);
    const bool known = code == SQLITE_ROW;
    const std::string stored = known ? row.Bytes(0) : std::string();
    const int64_t edited = known ? row.Int(1) : kUnchanged;
    const bool toApply = known && row.Int(2) != 0;
    row.Reset();
    // The server's value waits to be written over this one: it is not an edit.
    if (toApply) continue;
    const std::string problem = SharedValueProblem(key, value);
    // newValue starts as the stored value, so an unsendable value is never saved: the row keeps
    // its last value (empty for a new row) and only edited changes.
    int64_t newEdited = edited;
    std::string newValue = stored;
    if (!problem.empty()) {
      told.push_back(NotSent(key, problem));
      // A key that is not shared gets its message but no row at all.
      if (!IsSharedKey(key)) continue;
      // Changed here all the same: a newer value from the server replaces it with a word.
      if (!known || stored != value) newEdited = kEditedUnsendable;
    } else if (!known || stored != value) {
      newValue = value;
      newEdited = kEdited;
    } else if (edited == kEditedUnsendable) {
      newEdited = kEdited;  // back to a value that may go up
    }
    // Example: stored "A", edited 0, given "A" with no problem leaves the row untouched; given
    // "B", it becomes "B" with edited 1.
    if (known && newEdited == edited && newValue == stored) continue;
    // The two statements bind in different orders because their placeholders are numbered
    // differently.
    Statement& write = known ? update : insert;
    if (known) {
      write.BindBytes(1, newValue);
      write.BindInt(2, newEdited);
      write.BindText(3, key);
    } else {
      write.BindText(1, key);
      write.BindBytes(2, newValue);
      write.BindInt(3, newEdited);
    }
    if ((code = write.Step()) != SQLITE_DONE) return failed(code);
    write.Reset();
  }
  if (int code = transaction.Commit(); code != SQLITE_OK) return failed(code);
  return told;
}

// Gathers the downloaded values waiting to be written (to_apply = 1) that still pass
// SharedValueProblem, plus the replacement notices in the order they were recorded. The notices
// are deleted in the same transaction, so each is returned once; to_apply itself stays set until
// SharedItemsApplied clears it.
Result<SharedUpdates> TakeSharedUpdates(const std::filesystem::path& archive) {
  LocalDb local;
  if (Status opened = sqlite::OpenForSync(archive, local, false); !opened) return opened;
  auto failed = [&](int code) {
    return Status::Error(StatusCode::kIoError, LocalText(archive, code));
  };
  SharedUpdates updates;
  Transaction transaction(local.db);
  if (int code = transaction.Begin(); code != SQLITE_OK) return failed(code);
  Statement apply(local.db, "SELECT key, value FROM shared_items WHERE to_apply = 1");
  Statement notices(local.db, "SELECT key, computer, user_name FROM shared_notices ORDER BY id");
  for (const Statement* s : {&apply, &notices})
    if (!s->Prepared()) return failed(s->PrepareCode());
  int code;
  while ((code = apply.Step()) == SQLITE_ROW) {
    std::string key = apply.Bytes(0);
    std::string value = apply.Bytes(1);
    if (SharedValueProblem(key, value).empty()) updates.ToApply.emplace(key, value);
  }
  if (code != SQLITE_DONE) return failed(code);
  while ((code = notices.Step()) == SQLITE_ROW) {
    updates.Replaced.push_back(ReplacedText(notices.Bytes(0), notices.Bytes(1), notices.Bytes(2)));
    // Replaced and ReplacedKeys grow together, so entry i of one belongs to entry i of the other.
    updates.ReplacedKeys.push_back(notices.Bytes(0));
  }
  if (code != SQLITE_DONE) return failed(code);
  if ((code = sqlite::Execute(local.db, "DELETE FROM shared_notices")) != SQLITE_OK)
    return failed(code);
  if ((code = transaction.Commit()) != SQLITE_OK) return failed(code);
  return updates;
}

// Clears to_apply only where the stored value still equals the one written, so a value that a
// newer download changed meanwhile stays waiting to be applied.
Status SharedItemsApplied(const std::filesystem::path& archive, const SharedValues& written) {
  if (written.empty()) return Status::Ok();
  LocalDb local;
  if (Status opened = sqlite::OpenForSync(archive, local, false); !opened) return opened;
  auto failed = [&](int code) {
    return Status::Error(StatusCode::kIoError, LocalText(archive, code));
  };
  Transaction transaction(local.db);
  if (int code = transaction.Begin(); code != SQLITE_OK) return failed(code);
  Statement done(local.db, "UPDATE shared_items SET to_apply = 0 WHERE key = ? AND value = ?");
  if (!done.Prepared()) return failed(done.PrepareCode());
  for (const auto& [key, value] : written) {
    done.BindText(1, key);
    done.BindBytes(2, value);
    if (int code = done.Step(); code != SQLITE_DONE) return failed(code);
    done.Reset();
  }
  if (int code = transaction.Commit(); code != SQLITE_OK) return failed(code);
  return Status::Ok();
}

namespace {

// Holds the local database, the server connection and the archive name for one sync.
// SyncSharedItems runs Upload before Download, so an item just uploaded already carries the
// server's new revision locally and Download passes it by.
class SharedSyncer {
 public:
  SharedSyncer(sqlite3* db, pg::Connection& server, const std::string& archive)
      : db_(db), server_(server), archive_(archive) {}

  // The items edited here go up, each on condition that the server's revision is still the one
  // the edit started from (0: the item was never on the server). Where it moved on, nothing is
  // written: Download then brings the newer value and tells the user.
  Status Upload() {
    // One edited row, with the revision its edit started from, read in full before any server
    // call.
    struct Edit {
      std::string key, value;
      int64_t revision = 0;
    };
    std::vector<Edit> edits;
    {
      Statement pending(db_, "SELECT key, value, revision FROM shared_items WHERE edited = 1");
      if (!pending.Prepared()) return LocalBroken(pending.PrepareCode());
      int code;
      while ((code = pending.Step()) == SQLITE_ROW)
        edits.push_back({pending.Bytes(0), pending.Bytes(1), pending.Int(2)});
      if (code != SQLITE_DONE) return LocalBroken(code);
    }
    const std::string computer = sqlite::ComputerName();
    const std::string user = sqlite::UserName();
    for (const Edit& edit : edits) {
      // A value that cannot go up is skipped here but keeps edited = 1, so it is looked at again
      // on the next sync.
      if (!SharedValueProblem(edit.key, edit.value).empty()) continue;
      // A new key is inserted at revision $3 + 1 (1 for an edit that started from 0); an existing
      // key is updated only while its revision is still $3. Example: local 4, server 4 makes the
      // server 5 and returns 5; with the server at 6, no row comes back. A key on the server
      // edited here from 0 conflicts and fails the WHERE.
      pg::Result written = server_.Exec(
          "INSERT INTO vandrel.shared_settings AS s(key, value, revision, computer, user_name) "
          "VALUES($1, $2, $3::bigint + 1, $4, $5) "
          "ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value, revision = s.revision + 1, "
          "computer = EXCLUDED.computer, user_name = EXCLUDED.user_name, changed_at = now() "
          "WHERE s.revision = $3::bigint RETURNING revision",
          pg::Params()
              .Text(edit.key)
              .Bytes(edit.value)
              .Int(edit.revision)
              .Text(computer)
              .Text(user));
      if (!written.Ok()) return ServerBroken(written);
      // Such an edit stays edited = 1; Download then sees the revisions differ and brings the
      // server's value.
      if (written.Rows() != 1) continue;  // the server has a newer revision
      // An edit made here meanwhile stays to go up, now from the revision just written.
      Statement done(db_,
                     "UPDATE shared_items SET revision = ?1, "
                     "edited = CASE WHEN value = ?2 THEN 0 ELSE edited END WHERE key = ?3");
      if (!done.Prepared()) return LocalBroken(done.PrepareCode());
      // RETURNING gives the new revision in text form, hence TextInt; edited is cleared only if
      // the stored value is still the one sent.
      done.BindInt(1, written.TextInt(0, 0));
      done.BindBytes(2, edit.value);
      done.BindText(3, edit.key);
      if (int code = done.Step(); code != SQLITE_DONE) return LocalBroken(code);
    }
    return Status::Ok();
  }

  // Every item whose server revision is not the local one comes down. An edit here that it
  // replaces is noted for the user; the value waits to be written to its setting or file.
  Status Download() {
    // Every server key is compared by revision with the local row; keys that are not shared are
    // ignored.
    pg::Result revisions = server_.Exec("SELECT key, revision FROM vandrel.shared_settings");
    if (!revisions.Ok()) return ServerBroken(revisions);
    for (int row = 0; row < revisions.Rows(); ++row) {
      const std::string key(revisions.Field(row, 0));
      if (!IsSharedKey(key)) continue;
      int code = SQLITE_OK;
      const auto local = LocalRevision(key, code);
      if (code != SQLITE_OK) return LocalBroken(code);
      // Any difference, higher or lower, or a missing local row fetches the item.
      if (local && *local == revisions.TextInt(row, 1)) continue;
      if (Status s = DownloadOne(key); !s) return s;
    }
    return Status::Ok();
  }

 private:
  // nullopt with code set to SQLITE_OK means no row; nullopt with any other code means a failure,
  // so the caller checks code first.
  std::optional<int64_t> LocalRevision(const std::string& key, int& code) {
    Statement revision(db_, "SELECT revision FROM shared_items WHERE key = ?");
    if (!revision.Prepared()) {
      code = revision.PrepareCode();
      return std::nullopt;
    }
    revision.BindText(1, key);
    code = revision.Step();
    if (code == SQLITE_ROW) {
      code = SQLITE_OK;
      return revision.Int(0);
    }
    if (code == SQLITE_DONE) code = SQLITE_OK;
    return std::nullopt;
  }

  // Fetches one item (its revision is read with BinaryInt) and drops a value that fails
  // SharedValueProblem. In one local transaction it records a notice when a differing local edit
  // is replaced, then writes the server's value and revision with edited = 0.
  Status DownloadOne(const std::string& key) {
    pg::Result item = server_.Exec(
        "SELECT value, revision, computer, user_name FROM vandrel.shared_settings WHERE key = $1",
        pg::Params().Text(key), true);
    if (!item.Ok()) return ServerBroken(item);
    // The key vanished between the revision list and this query, so there is nothing to take.
    if (item.Rows() != 1) return Status::Ok();  // removed on the server meanwhile
    const std::string value(item.Field(0, 0));
    const int64_t revision = item.BinaryInt(0, 1);
    // Only what this program would have uploaded is taken (the server is not trusted further).
    if (!SharedValueProblem(key, value).empty()) return Status::Ok();

    Transaction transaction(db_);
    if (int code = transaction.Begin(); code != SQLITE_OK) return LocalBroken(code);
    Statement row(db_, "SELECT value, revision, edited, to_apply FROM shared_items WHERE key = ?");
    if (!row.Prepared()) return LocalBroken(row.PrepareCode());
    row.BindText(1, key);
    int code = row.Step();
    if (code != SQLITE_ROW && code != SQLITE_DONE) return LocalBroken(code);
    const bool known = code == SQLITE_ROW;
    if (known && row.Int(1) == revision) return Status::Ok();  // another sync took it
    const std::string stored = known ? row.Bytes(0) : std::string();
    // Both kEdited and kEditedUnsendable count, so an unsendable local change is reported as well
    // when it is replaced.
    const bool edited = known && row.Int(2) != kUnchanged;
    // Set for a new key, when the old value still waited, or when the value differs. Example:
    // stored "X" already applied and the server sends "X" at revision 3: only the revision moves,
    // and to_apply stays 0.
    const bool toApply = !known || row.Int(3) != 0 || stored != value;
    // An edit equal to the server's value is simply taken as done, with no notice.
    if (edited && stored != value) {
      Statement notice(db_, "INSERT INTO shared_notices(key, computer, user_name) VALUES(?, ?, ?)");
      if (!notice.Prepared()) return LocalBroken(notice.PrepareCode());
      notice.BindText(1, key);
      notice.BindText(2, item.Field(0, 2));
      notice.BindText(3, item.Field(0, 3));
      if ((code = notice.Step()) != SQLITE_DONE) return LocalBroken(code);
    }
    // The upsert clears edited, so a differing local edit is dropped here, after the notice above
    // has been recorded.
    Statement write(db_,
                    "INSERT INTO shared_items(key, value, revision, edited, to_apply) "
                    "VALUES(?1, ?2, ?3, 0, ?4) ON CONFLICT(key) DO UPDATE SET value = ?2, "
                    "revision = ?3, edited = 0, to_apply = ?4");
    if (!write.Prepared()) return LocalBroken(write.PrepareCode());
    write.BindText(1, key);
    write.BindBytes(2, value);
    write.BindInt(3, revision);
    write.BindInt(4, toApply ? 1 : 0);
    if ((code = write.Step()) != SQLITE_DONE) return LocalBroken(code);
    if ((code = transaction.Commit()) != SQLITE_OK) return LocalBroken(code);
    return Status::Ok();
  }

  static Status Broken(const std::string& reason) { return pg::SyncBroken(reason); }
  Status ServerBroken(const pg::Result& result) const {
    return pg::SyncServerBroken(server_, result);
  }
  Status LocalBroken(int code) const { return pg::SyncLocalBroken(archive_, code); }

  sqlite3* db_;
  pg::Connection& server_;
  std::string archive_;
};

}  // namespace

// A failed upload returns before any download is attempted.
Status SyncSharedItems(sqlite3* db, pg::Connection& server, const std::string& archive) {
  SharedSyncer syncer(db, server, archive);
  if (Status up = syncer.Upload(); !up) return up;
  return syncer.Download();
}

}  // namespace vandrel
