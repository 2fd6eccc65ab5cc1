// The program's image of one instrument's result memory: 100 objects of 100 cells.
// Texts are 8-bit code page 1251 strings; records are upper-case hexadecimal text of the
// instrument's record reply (length, checksum, body), two characters a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

inline constexpr int kObjectCount = 100;
inline constexpr int kCellCount = 100;
inline constexpr size_t kNameMaxLength = 20;
// A record text carries at most this many bytes (72 hexadecimal characters).
inline constexpr size_t kRecordMaxBytes = 36;

struct Cells_t {
  std::string Record;
  std::string Name;
};

struct Objects_t {
  std::string Name;
  std::vector<Cells_t> Cells = std::vector<Cells_t>(kCellCount);
};

class MeasurementStore {
 public:
  MeasurementStore();

  // Object and cell numbers run 1..100. The getters take any number above 100 (and, to stay in
  // bounds, any below 1) as 1, so object 101 reads object 1.
  const std::string& ObjectName(int object) const;
  const std::string& CellName(int object, int cell) const;
  const std::string& CellRecord(int object, int cell) const;

  // Plain assignments; numbers outside 1..100 change nothing.
  void SetObjectName(int object, std::string name);
  void SetCellName(int object, int cell, std::string name);
  void SetCellRecord(int object, int cell, std::string record);

  // Empties every object name, cell name and record.
  void Clear();

  static bool ValidNumber(int n) { return n >= 1 && n <= kObjectCount; }

  const Objects_t& Object(int object) const;
  bool operator==(const MeasurementStore&) const;

 private:
  static size_t Index(int n) { return ValidNumber(n) ? static_cast<size_t>(n - 1) : 0; }
  Cells_t& MutableCell(int object, int cell);

  std::vector<Objects_t> objects_;
};

// The record text of the given bytes: "%02X" of each, no separators.
std::string RecordText(std::span<const uint8_t> bytes);

// Turns a record text back into bytes. Sets dest[0..3] to 0, then stores one byte for each pair
// of characters of the first 72 ("1".."9" and "A".."F" count as their value, every other
// character as 0); an unpaired last character is dropped. Never writes past dest. Returns the
// number of bytes stored (0..36).
size_t RecordBytes(std::string_view text, std::span<uint8_t> dest);

}  // namespace vandrel
