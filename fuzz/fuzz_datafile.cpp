// Arbitrary bytes as a data file. The time goes to the parser: every input is split into its
// table and the table is checked against the bytes it came from. Applying a table fills all
// 10000 cells of a store whatever the input, so it runs for one input in 32 (always the first,
// so that a single input run alone is applied), into one store kept between inputs, and the
// fields the file has are checked in their places. Writing a data set back is covered by the
// writer's own tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/DataFile.h"

namespace {

using namespace vandrel;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The table is the text cut into lines at CR LF and into fields at ";": each field is the text
// between two separators, in order, and nothing but the cut-off rest of an overlong line is lost.
void CheckTable(const ParseTable& table, std::string_view input) {
  Check(table.RowCount() <= kParseMaxLines);
  size_t lineStart = 0;
  for (size_t row = 0; row < table.RowCount(); ++row) {
    const size_t lineEnd = input.find("\r\n", lineStart);
    Check(lineEnd != std::string_view::npos);
    const size_t fields = table.FieldCount(row);
    Check(fields >= 1 && fields <= kParseTableFields);
    size_t at = lineStart;
    for (size_t k = 0; k < fields; ++k) {
      const std::string_view field = table.Field(row, k);
      Check(field.empty() || field.data() == input.data() + at);
      Check(field.find(';') == std::string_view::npos);
      at += field.size();
      Check(at <= lineEnd);
      if (k + 1 < fields) {
        Check(input[at] == ';');
        ++at;
      }
    }
    // The last field ends the line, unless the line had more fields than are taken.
    Check(at == lineEnd || (fields == kParseTableFields && input[at] == ';'));
    Check(table.Field(row, fields).empty());
    lineStart = lineEnd + 2;
  }
  // Lines past the table are either beyond the limit or not ended by CR LF.
  Check(table.RowCount() == kParseMaxLines ||
        input.find("\r\n", lineStart) == std::string_view::npos);
  Check(table.Field(table.RowCount(), 0).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const ParseTable table(input);
  CheckTable(table, input);

  static unsigned inputs = 0;
  if (inputs++ % 32 != 0) return 0;
  static MeasurementStore& store = *new MeasurementStore;
  DeviceIdentity identity;
  const int picture = ApplyParseTable(table, store, identity);
  Check(picture == PictureForModel(identity.Model));
  Check(picture != kPictureNone || identity == DeviceIdentity{});
  if (picture != kPictureNone) {
    Check(identity.Model == table.Field(0, 0));
    Check(identity.Serial1 == table.Field(0, 1));
    Check(identity.Serial2 == table.Field(0, 2));
  }
  // Row n holds object n: its name, the 100 cell names, then the 100 records.
  const size_t rows = std::min<size_t>(table.RowCount(), kObjectCount + 1);
  for (size_t row = 1; row < rows; ++row) {
    const int n = static_cast<int>(row);
    Check(store.ObjectName(n) == table.Field(row, 0));
    const size_t fields = std::min<size_t>(table.FieldCount(row), 1 + 2 * kCellCount);
    for (size_t k = 1; k < fields; ++k) {
      const int cell = static_cast<int>(k <= kCellCount ? k : k - kCellCount);
      if (k <= kCellCount)
        Check(store.CellName(n, cell) == table.Field(row, k));
      else
        Check(store.CellRecord(n, cell) ==
              (picture != kPictureNone ? table.Field(row, k) : std::string_view{}));
    }
  }
  return 0;
}
