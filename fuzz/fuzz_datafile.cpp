// Arbitrary bytes as a data file: parsing and applying must never fail, and whatever data set
// comes out must be written back as a well-formed file whose fields read back in their places.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/DataFile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// A text read back from a saved file: the same except that the writer turns the characters
// that would break the line structure into harmless ones.
bool ReadsBackAs(std::string_view stored, std::string_view read) {
  return stored.size() == read.size() &&
         std::equal(stored.begin(), stored.end(), read.begin(), [](char s, char r) {
           if (s == ';') return r == ',';
           if (s == '\r' || s == '\n') return r == ' ';
           return s == r;
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vandrel;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const ParseTable table(input);
  Check(table.RowCount() <= kParseMaxLines);
  for (size_t row = 0; row < table.RowCount(); ++row) {
    Check(table.FieldCount(row) >= 1 && table.FieldCount(row) <= kParseTableFields);
  }

  MeasurementStore store;
  DeviceIdentity identity;
  const int picture = ApplyParseTable(table, store, identity);
  Check(picture == PictureForModel(identity.Model));
  Check(picture != kPictureNone || identity == DeviceIdentity{});

  const std::string text = DataFileText(store, identity);
  Check(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0);
  const ParseTable saved(text);
  Check(saved.RowCount() == 101);
  Check(std::count(text.begin(), text.end(), '\r') == 101);
  Check(std::count(text.begin(), text.end(), '\n') == 101);
  Check(saved.FieldCount(0) == 3);
  Check(ReadsBackAs(identity.Model, saved.Field(0, 0)));
  Check(ReadsBackAs(identity.Serial1, saved.Field(0, 1)));
  Check(ReadsBackAs(identity.Serial2, saved.Field(0, 2)));
  for (int n = 1; n <= kObjectCount; ++n) {
    const auto row = static_cast<size_t>(n);
    Check(saved.FieldCount(row) == 1 + 2 * kCellCount);
    Check(ReadsBackAs(store.ObjectName(n), saved.Field(row, 0)));
    for (int c = 1; c <= kCellCount; ++c) {
      const auto field = static_cast<size_t>(c);
      Check(ReadsBackAs(store.CellName(n, c), saved.Field(row, field)));
      Check(ReadsBackAs(store.CellRecord(n, c), saved.Field(row, field + kCellCount)));
    }
  }
  return 0;
}
