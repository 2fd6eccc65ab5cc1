// The results archive: every read kept in an embedded database, listed, re-opened, exported and
// removed, and the history of one measurement across reads.
//
// Callers see only this interface; the SQLite file behind it (archive/SqliteArchive.cpp) is one
// implementation, so a shared server database can be added later without touching them. Texts
// of the store and the identity stay 8-bit code page 1251 as in the data file; Bluetooth name and
// address are UTF-8 as the radio gives them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DeviceIdentity.h"
#include "data/MeasurementStore.h"
#include "data/ModelTable.h"
#include "data/NumericResult.h"
#include "files/Status.h"
#include "norms/Norms.h"
#include "norms/Verdict.h"

namespace vandrel {

using ReadId = int64_t;

// Where the data set came from: read over the link, or imported from a data file.
enum class ReadSource { Instrument, File };

// "instrument" or "file".
std::string_view ReadSourceText(ReadSource source);

// What is known of a read besides its store.
struct ReadInfo {
  int64_t TakenAt = 0;           // seconds since 1970-01-01 UTC
  DeviceIdentity Identity;       // model display name and serial parts (code page 1251)
  std::string BluetoothName;     // UTF-8; empty when not known
  std::string BluetoothAddress;  // "00:11:22:33:44:55"; empty when not known
  ReadSource Source = ReadSource::Instrument;
  bool Complete = true;  // false for a read that was stopped or broken off
  // Who made the read (UTF-8; empty when not known): filled when a read is read back; Add
  // records this computer and user.
  std::string Computer;
  std::string UserName;
};

// One line of the list of reads.
struct ReadSummary {
  ReadId Id = 0;
  ReadInfo Info;
  int Results = 0;  // cells whose record decodes to a result
  int Failed = 0;   // cells with a result that does not meet its norm, as judged when kept
};

// A whole read, as it was added.
struct StoredRead {
  ReadSummary Summary;
  MeasurementStore Store;
};

// Which reads List returns; an empty field matches every read.
struct ReadFilter {
  std::string Model;        // model display name, exact (code page 1251)
  std::string Serial;       // SerialText of the identity, exact
  bool FailedOnly = false;  // only reads with at least one failing cell
  // The customer's site: reads with an object name that contains this text, letters of either
  // case (Latin and Cyrillic) alike (UTF-8). A text code page 1251 cannot write matches nothing.
  std::string Site{};
  // Reads taken at or after From and before Until (seconds since 1970-01-01 UTC).
  std::optional<int64_t> From{};
  std::optional<int64_t> Until{};
};

// The text the site filter compares: code page 1251 with every capital letter (Latin and
// Cyrillic) made small and ё made е, so that "ЩИТ" finds "Щит №3" and "учет" finds "Учёт".
std::string FoldedCp1251(std::string_view text);

// The serial number as one text, "Serial1-Serial2"; "" when both parts are empty.
std::string SerialText(const DeviceIdentity& identity);

// Every cell named so, in every read of the family, any serial number.
struct TrendQuery {
  ResultDecoder Family = ResultDecoder::Insulation;  // Insulation: MX-41; Earth: TG50, TG50-1
  std::string ObjectName;                            // code page 1251, exact
  std::string CellName;                              // code page 1251, exact
};

// One point of a measurement's history.
struct HistoryPoint {
  ReadId Read = 0;
  int64_t TakenAt = 0;  // seconds since 1970-01-01 UTC
  DeviceIdentity Identity;
  std::string BluetoothName;  // UTF-8
  int Object = 0;
  int Cell = 0;
  MeasurementKind Kind = MeasurementKind::UnknownMode;
  NumericValue Value;      // the main value; Bound None when the record holds none
  std::string ResultText;  // the cell's result text (code page 1251)
  // The verdict kept with the read for the record's first quantity (insulation, bond, earth ...),
  // with the norm it was judged by; no norm and Kind None when there was none.
  Verdict Judged;
};

// One protocol of the register. Texts are UTF-8.
struct ProtocolEntry {
  int Number = 0;      // N of N/YYYY or N/YYYY-Л
  int Year = 0;        // YYYY
  std::string Kind;    // "insulation", "earth", "bond"
  int64_t MadeAt = 0;  // the protocol's date, seconds since 1970-01-01 UTC
  std::string Customer;
  std::string Site{};
  ReadId Read = 0;  // the archived read it was made from; 0 for a data file
  std::string Path;
  int Rows = 0;
  int Failed = 0;
  // A provisional number (N/YYYY-Л), given while the laboratory's server could not be reached;
  // provisional numbers run per year in a sequence of their own.
  bool Provisional = false;
};

class Archive {
 public:
  virtual ~Archive() = default;

  // The archive's location for messages (a path, later perhaps a server).
  virtual std::string Location() const = 0;
  // True when the archive can only be read (a read-only file): Add and Remove fail.
  virtual bool ReadOnly() const = 0;
  // Why a read-only archive may not be written when it is not the file's or folder's protection
  // (a full disk); empty otherwise.
  virtual std::string ReadOnlyReason() const { return {}; }

  // Keeps the read and its store (every cell with a name or a record, every object name) in one
  // transaction; returns the new read's id.
  virtual Result<ReadId> Add(const ReadInfo& info, const MeasurementStore& store) = 0;
  // The reads that match, newest first (by TakenAt, then by id).
  virtual Result<std::vector<ReadSummary>> List(const ReadFilter& filter) = 0;
  // A read with its store; StatusCode::kNotFound when there is no such read.
  virtual Result<StoredRead> Get(ReadId id) = 0;
  // Removes a read; StatusCode::kNotFound when there is no such read.
  virtual Status Remove(ReadId id) = 0;
  // The history of one measurement, oldest first (by TakenAt, then by read id).
  virtual Result<std::vector<HistoryPoint>> Trend(const TrendQuery& query) = 0;

  // Keeps the read as Add does, each cell judged by the given set; every verdict is kept with a
  // copy of its norm, so that what was judged reads the same after the set is edited. Add judges
  // by the built-in set.
  virtual Result<ReadId> AddJudged(const ReadInfo& info, const MeasurementStore& store,
                                   const NormSet& norms) = 0;
  // The verdicts kept with a read; StatusCode::kNotFound when there is no such read.
  virtual Result<StoreVerdicts> KeptVerdicts(ReadId id) = 0;

  // The protocol register. Numbers run per year from 1 and are never handed out twice: a number
  // given out is spent even when its protocol is never written.
  // An archive that keeps no register (a test's stand-in) refuses each of these.
  // The next free number of the year, reserved at once.
  virtual Result<int> NextProtocolNumber(int /*year*/) { return NoRegister(); }
  // True when the number was given out or a protocol with it is in the register.
  virtual Result<bool> ProtocolNumberUsed(int /*number*/, int /*year*/) { return NoRegister(); }
  // Records a written protocol (and spends its number); a number already recorded is refused
  // (StatusCode::kUnusable).
  virtual Status AddProtocol(const ProtocolEntry& /*entry*/) { return NoRegister(); }
  // The register, newest first (by year, then number; of one number the final one first).
  virtual Result<std::vector<ProtocolEntry>> Protocols() { return NoRegister(); }
  // The next free provisional number (N/YYYY-Л) of the year, reserved at once: as final numbers,
  // a provisional number is never handed out twice.
  virtual Result<int> NextProvisionalNumber(int /*year*/) { return NoRegister(); }
  // True when the provisional number was given out or a protocol with it is in the register.
  virtual Result<bool> ProvisionalNumberUsed(int /*number*/, int /*year*/) { return NoRegister(); }
  // Spends a final number given out elsewhere (by the laboratory's server), so that this
  // archive never hands it out itself.
  virtual Status SpendProtocolNumber(int /*number*/, int /*year*/) { return NoRegister(); }

 private:
  static Status NoRegister() {
    return Status::Error(StatusCode::kUnusable, "Этот архив не ведёт реестр протоколов");
  }
};

// Opens the archive file, creating it (and its folder) when it does not exist. A file that is
// not an archive, is damaged or was written by a newer version is left untouched and gives
// StatusCode::kUnusable with the reason; a file that may not be written opens read-only.
Result<std::shared_ptr<Archive>> OpenArchive(const std::filesystem::path& path);

// The archive file to use when none is given: $VANDREL_ARCHIVE, else archive.sqlite in the
// user's data folder ($XDG_DATA_HOME/Vandrel, else ~/.local/share/Vandrel; on Windows
// %LOCALAPPDATA%\Vandrel). Empty when no folder can be found.
std::filesystem::path DefaultArchivePath();

}  // namespace vandrel
