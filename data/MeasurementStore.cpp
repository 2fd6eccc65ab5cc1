/*
 * Keeps the names and hexadecimal record texts of 100 objects of 100 cells each, and converts
 * records between bytes and that text. Getters clamp an out-of-range number through Index to the
 * first object or cell. Setters check ValidNumber first and ignore a bad number, so neither
 * indexes outside the vectors. For upper-case text of up to 36 bytes, RecordText and RecordBytes
 * undo each other.
 */
#include "data/MeasurementStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace vandrel {

// Each of the 100 objects gets its 100 empty cells from the member initializer of Objects_t, so
// indices 0..99 exist from the start.
MeasurementStore::MeasurementStore() : objects_(kObjectCount) {}

const Objects_t& MeasurementStore::Object(int object) const { return objects_[Index(object)]; }

const std::string& MeasurementStore::ObjectName(int object) const { return Object(object).Name; }

const std::string& MeasurementStore::CellName(int object, int cell) const {
  return Object(object).Cells[Index(cell)].Name;
}

const std::string& MeasurementStore::CellRecord(int object, int cell) const {
  return Object(object).Cells[Index(cell)].Record;
}

// Takes numbers the setters have already checked; an invalid one would land on object or cell 1.
Cells_t& MeasurementStore::MutableCell(int object, int cell) {
  return objects_[Index(object)].Cells[Index(cell)];
}

void MeasurementStore::SetObjectName(int object, std::string name) {
  if (ValidNumber(object)) objects_[Index(object)].Name = std::move(name);
}

void MeasurementStore::SetCellName(int object, int cell, std::string name) {
  if (ValidNumber(object) && ValidNumber(cell)) MutableCell(object, cell).Name = std::move(name);
}

void MeasurementStore::SetCellRecord(int object, int cell, std::string record) {
  if (ValidNumber(object) && ValidNumber(cell))
    MutableCell(object, cell).Record = std::move(record);
}

void MeasurementStore::Clear() {
  for (auto& object : objects_) {
    object.Name.clear();
    for (auto& cell : object.Cells) {
      cell.Name.clear();
      cell.Record.clear();
    }
  }
}

// Both stores hold 100 objects of 100 cells, so the three-iterator std::equal never reads past the
// end of other; every name and record must match.
bool MeasurementStore::operator==(const MeasurementStore& other) const {
  return std::equal(objects_.begin(), objects_.end(), other.objects_.begin(),
                    [](const Objects_t& a, const Objects_t& b) {
                      return a.Name == b.Name &&
                             std::equal(a.Cells.begin(), a.Cells.end(), b.Cells.begin(),
                                        [](const Cells_t& x, const Cells_t& y) {
                                          return x.Name == y.Name && x.Record == y.Record;
                                        });
                    });
}

std::string RecordText(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Sized up front to two characters a byte; an empty span gives an empty string. Byte 0x3C
  // becomes "3", then "C".
  std::string text(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kHex[bytes[i] >> 4];
    text[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  return text;
}

namespace {
// Only "1".."9" and "A".."F" carry a value; "0", lower-case letters and anything else read 0.
// A table, since a whole store's records are turned into bytes every time it is judged.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  for (char c = '1'; c <= '9'; ++c) values[static_cast<uint8_t>(c)] = static_cast<uint8_t>(c - '0');
  for (char c = 'A'; c <= 'F'; ++c)
    values[static_cast<uint8_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return values;
}();

unsigned HexValue(char c) { return kHexValues[static_cast<uint8_t>(c)]; }
}  // namespace

size_t RecordBytes(std::string_view text, std::span<uint8_t> dest) {
  // The first four bytes are zeroed even when the text is shorter, so a two-character text still
  // leaves dest[1..3] at 0.
  std::fill_n(dest.begin(), std::min<size_t>(4, dest.size()), uint8_t{0});
  // Example: 7 characters give 3 pairs and the last one is dropped; 80 characters are cut to 72,
  // giving 36.
  const size_t pairs = std::min({text.size(), 2 * kRecordMaxBytes}) / 2;
  const size_t count = std::min(pairs, dest.size());
  for (size_t i = 0; i < count; ++i)
    dest[i] = static_cast<uint8_t>(16 * HexValue(text[2 * i]) + HexValue(text[2 * i + 1]));
  return count;
}

}  // namespace vandrel
