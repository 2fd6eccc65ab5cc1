// The data file: the whole MeasurementStore with the instrument's identity as semicolon-separated
// 8-bit code page 1251 text. 101 lines, each ending in CR LF: the identity line (model display
// name; serial part 1; serial part 2), then one line per object n = 1..100 holding the object
// name, the 100 cell names and the 100 record texts (201 fields). No quoting, no escaping.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/DeviceIdentity.h"
#include "data/MeasurementStore.h"
#include "files/AtomicFile.h"

namespace vandrel {

// The reader's table: row r is line r + 1 of the file, field k its field k + 1. Lines past
// kParseMaxLines and fields past kParseTableFields of a line are not taken.
inline constexpr size_t kParseTableRows = 500;
inline constexpr size_t kParseTableFields = 500;
inline constexpr size_t kParseMaxLines = 200;

// The text of a data file for the store and identity. The identity line is written as two ";"
// only when the model is none of the decoded ones. A field never contains ";", CR or LF: in
// names (and, should one hold them, serial parts and records) ";" is written as "," and CR or LF
// as a blank, so that a name cannot push the later fields of its line out of place.
std::string DataFileText(const MeasurementStore& store, const DeviceIdentity& identity);

// The parse table of a file text. Lines end only where CR is immediately followed by LF; text
// after the last CR LF is ignored, and a lone CR is an ordinary character of its field. Each line
// is split at every ";". Fields are views into the text, which must outlive the table; the table
// keeps only the fields the file has, and every other field reads as empty.
class ParseTable {
 public:
  explicit ParseTable(std::string_view text);
  // A temporary string would leave the fields dangling.
  explicit ParseTable(std::string&&) = delete;

  std::string_view Field(size_t row, size_t field) const;
  size_t RowCount() const { return rows_.size(); }
  size_t FieldCount(size_t row) const { return row < rows_.size() ? rows_[row].size() : 0; }

 private:
  std::vector<std::vector<std::string_view>> rows_;
};

// Replaces the identity and every object name, cell name and record of the store with the
// table's content (missing rows and fields give empty texts) and returns the instrument picture
// for the model read. A model that is not decoded (picture kPictureNone) leaves the identity
// empty and drops every record; the names are still taken. Content is never rejected.
int ApplyParseTable(const ParseTable& table, MeasurementStore& store, DeviceIdentity& identity);

// Parses a whole file text and applies it as above. The store and identity are replaced only
// once the new data set is complete, so they stay unchanged if that throws (out of memory).
int ApplyDataFile(std::string_view text, MeasurementStore& store, DeviceIdentity& identity);

// The name proposed for saving, in code page 1251: model "_" serial 1 "_" serial 2
// "(h-mm_d-mm-yyyy)" of the given local time, e.g. "TG50_0123_4567(9-05_3-07-2013)"; starts
// with "__(" when the model is not a decoded one. Characters that cannot stand in a file name
// ("/" can come from a serial part, e.g. of a device named "TG50/1") are written as "-".
std::string DefaultDataFileName(const DeviceIdentity& identity, const std::tm& localTime);

// The whole file as bytes, or nothing with a message (the path and the system's reason) in error.
// A file longer than limit bytes is refused before it is read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error,
                                         uint64_t limit = UINT64_MAX);

// The longest data file that is checked at all: 100 lines of 201 fields leave each field about
// 800 bytes, far more than any name or record holds.
inline constexpr uint64_t kDataFileMaxBytes = 16u << 20;

// Whether text is a data file as this program writes it: code page 1251 (not UTF-8 or UTF-16),
// exactly 101 lines each ending in CR LF, an identity line of three fields naming a model of the
// model table or empty (";;", as written for a model that is not decoded), then 100 lines of 201
// fields. Ok, or kUnusable with "Файл «PATH» не является файлом данных: REASON."
Status CheckDataFile(std::string_view text, const std::filesystem::path& path);

// Writes the data file through the one atomic writer (WriteFileAtomically): the target is either
// the old file or the complete new one, and the Status says what failed.
Status SaveDataFileAtomically(const std::filesystem::path& path, std::string_view text,
                              const SaveFileCalls& calls = SaveFileCalls::System());

}  // namespace vandrel
