/*
 * Tests the data file text both ways. DataFileText renders a MeasurementStore and a DeviceIdentity
 * as one identity line and one line per object. ApplyDataFile reads such text back into a store
 * and an identity, and returns a picture code chosen from the model. The tests also cover
 * ParseTable's splitting rules and limits, and DefaultDataFileName. SplitAt and ObjectLine build
 * the expected text without the code under test. FullStore fills every slot, so a field that lands
 * in the wrong place changes the comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "files/DataFile.h"

namespace vandrel {
namespace {

// Splits at every occurrence of separator and keeps empty pieces, so n separators give n + 1
// pieces: "a\r\n" gives {"a", ""} and an empty text gives {""}. The pieces view into the caller's
// text, so they live only as long as it does.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    // Skipping the separator's full length makes the next find start just after it, so two
    // adjacent separators yield an empty piece between them.
    text.remove_prefix(end + separator.size());
  }
}

// Every name at full length, with Cyrillic letters and the numbers in it so that a shifted or
// swapped field shows; every record a distinct hexadecimal text.
MeasurementStore FullStore() {
  MeasurementStore store;
  const std::string cyrillic = "\xCE\xE1\xFA\xE5\xEA\xF2";  // "Объект"
  const std::string cell = "\xDF\xF7\xE5\xE9\xEA\xE0";      // "Ячейка"
  for (int n = 1; n <= kObjectCount; ++n) {
    std::string name = cyrillic + " \xB9" + std::to_string(n);
    // resize pads with 0xFF bytes up to kNameMaxLength (and would cut a longer name), so every
    // object name sits at exactly the maximum length.
    name.resize(kNameMaxLength, '\xFF');
    store.SetObjectName(n, name);
    for (int c = 1; c <= kCellCount; ++c) {
      store.SetCellName(n, c, cell + " " + std::to_string(n) + "." + std::to_string(c));
      // Only the third and fourth bytes vary, carrying n and c, so each record text is distinct;
      // 0x00 and 0xFF put both extreme byte values in every record.
      const uint8_t bytes[] = {20,   0xA5, static_cast<uint8_t>(n), static_cast<uint8_t>(c),
                               0x00, 0xFF};
      store.SetCellRecord(n, c, RecordText(bytes));
    }
  }
  return store;
}

// An object line with the given object name; cells and records as listed, the rest empty.
std::string ObjectLine(std::string_view name, const std::vector<std::string>& cells = {},
                       const std::vector<std::string>& records = {}) {
  std::string line(name);
  // Each cell adds one field after a ";", giving 1 + 2 * kCellCount fields per line; cells or
  // records past the given vectors become empty fields.
  for (size_t c = 0; c < kCellCount; ++c) line += ";" + (c < cells.size() ? cells[c] : "");
  for (size_t c = 0; c < kCellCount; ++c) line += ";" + (c < records.size() ? records[c] : "");
  return line + "\r\n";
}

TEST(DataFileText, HasTheFixedLayout) {
  // The identity goes on the first line as its three fields joined by ";".
  const std::string text = DataFileText(FullStore(), {"TG50", "0123", "4567"});
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const auto lines = SplitAt(text, "\r\n");
  ASSERT_EQ(lines.size(), 102u);  // 101 lines and nothing after the last line end
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[0], "TG50;0123;4567");
  for (size_t n = 1; n <= 100; ++n) {
    // 201 fields: the object name, then kCellCount names and kCellCount records, 100 of each.
    ASSERT_EQ(SplitAt(lines[n], ";").size(), 201u) << "line " << n;
    EXPECT_EQ(lines[n].find('\r'), std::string_view::npos);
  }
  // A store with nothing in it still gives all 101 lines.
  std::string empty = ";;\r\n";
  // Each object line of an empty store is 200 separators, that is 201 empty fields, and the
  // default identity gives the two separators of ";;".
  for (int n = 0; n < 100; ++n) empty += std::string(200, ';') + "\r\n";
  EXPECT_EQ(DataFileText(MeasurementStore(), {}), empty);
}

TEST(DataFileText, WritesFieldsInTheirPlaces) {
  MeasurementStore store;
  store.SetObjectName(1, "\xD9\xE8\xF2 1");  // "Щит 1"
  store.SetCellName(1, 1, "A");
  store.SetCellRecord(1, 1, "0A1B");
  store.SetCellName(1, 100, "Z");
  store.SetCellRecord(1, 100, "FF");
  store.SetObjectName(100, "last");
  const std::string text = DataFileText(store, {"MX-41", "0007", "0193"});

  std::vector<std::string> cells(100), records(100);
  cells[0] = "A";
  records[0] = "0A1B";
  cells[99] = "Z";
  records[99] = "FF";
  std::string expected = "MX-41;0007;0193\r\n" + ObjectLine("\xD9\xE8\xF2 1", cells, records);
  for (int n = 2; n <= 99; ++n) expected += ObjectLine("");
  expected += ObjectLine("last");
  EXPECT_EQ(text, expected);
}

TEST(DataFile, RoundTripGivesBackStoreAndIdentity) {
  const MeasurementStore store = FullStore();
  // Each identity is paired with the picture code ApplyDataFile must return for its model; the
  // first two both give kPictureEarthTester, and the third has an empty second serial part.
  const struct {
    DeviceIdentity identity;
    int picture;
  } cases[] = {
      {{"TG50-1", "1234", "5678"}, kPictureEarthTester},
      {{"TG50", "0123", "4567"}, kPictureEarthTester},
      {{"MX-41", "\xC0\xC1\xC2\xC3", ""}, kPictureInsulationTester},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity.Model);
    MeasurementStore loaded;
    // Filled with junk so the comparison proves the file overwrites every identity field.
    DeviceIdentity identity{"junk", "junk", "junk"};
    EXPECT_EQ(ApplyDataFile(DataFileText(store, c.identity), loaded, identity), c.picture);
    EXPECT_EQ(identity, c.identity);
    EXPECT_TRUE(loaded == store);
  }
}

// Each stored ";" is written as ",", and each CR or LF, alone or paired, as a space, so the field
// count per line stays fixed; reading returns the replaced text: "x\r\ny" comes back as "x  y".
TEST(DataFile, SeparatorsAndLineEndsInTextsCannotShiftFields) {
  const struct {
    std::string_view stored;
    std::string_view readBack;
  } cases[] = {
      {"a;b", "a,b"},          {";;", ",,"},
      {"x\r\ny", "x  y"},      {"\r\n", "  "},
      {"lone\rcr", "lone cr"}, {"lone\nlf", "lone lf"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.stored)));
    MeasurementStore store;
    store.SetObjectName(1, std::string(c.stored));
    store.SetCellName(1, 1, std::string(c.stored));
    store.SetCellName(1, 2, "second");
    store.SetCellRecord(1, 1, "0102");
    store.SetCellRecord(1, 2, std::string(c.stored));
    store.SetObjectName(2, "next");
    const DeviceIdentity written{"TG50", std::string(c.stored), "5678"};

    const std::string text = DataFileText(store, written);
    const auto lines = SplitAt(text, "\r\n");
    ASSERT_EQ(lines.size(), 102u);
    // Three fields on the identity line and 201 on the object line prove that no stored separator
    // or line end survived writing.
    EXPECT_EQ(SplitAt(lines[0], ";").size(), 3u);
    EXPECT_EQ(SplitAt(lines[1], ";").size(), 201u);

    MeasurementStore loaded;
    DeviceIdentity identity;
    ApplyDataFile(text, loaded, identity);
    EXPECT_EQ(identity, (DeviceIdentity{"TG50", std::string(c.readBack), "5678"}));
    EXPECT_EQ(loaded.ObjectName(1), c.readBack);
    EXPECT_EQ(loaded.CellName(1, 1), c.readBack);
    EXPECT_EQ(loaded.CellName(1, 2), "second");
    EXPECT_EQ(loaded.CellRecord(1, 1), "0102");
    EXPECT_EQ(loaded.CellRecord(1, 2), c.readBack);
    EXPECT_EQ(loaded.ObjectName(2), "next");
  }
}

// For a model without decoding, the writer leaves the identity line as ";;". The reader then
// returns kPictureNone, resets the identity to its default and clears the records, while the
// object and cell names are kept.
TEST(DataFile, ModelsWithoutDecodingKeepNamesOnly) {
  MeasurementStore store;
  store.SetObjectName(1, "obj");
  store.SetCellName(1, 1, "cell");
  store.SetCellRecord(1, 1, "0A0B");
  // The lowercase and slash variants are rejected like unknown models, so the accepted spellings
  // are matched exactly, case included.
  for (const std::string_view model : {"LQR-700", "DVK-800", "", "tg50", "TG50/1"}) {
    SCOPED_TRACE(model);
    const std::string text = DataFileText(store, {std::string(model), "1111", "2222"});
    EXPECT_EQ(text.substr(0, 4), ";;\r\n");
    MeasurementStore loaded;
    // An old record is set first, so an empty result proves the reader cleared it.
    loaded.SetCellRecord(1, 1, "old");
    DeviceIdentity identity{"old", "old", "old"};
    EXPECT_EQ(ApplyDataFile(text, loaded, identity), kPictureNone);
    EXPECT_EQ(identity, DeviceIdentity{});
    EXPECT_EQ(loaded.ObjectName(1), "obj");
    EXPECT_EQ(loaded.CellName(1, 1), "cell");
    EXPECT_EQ(loaded.CellRecord(1, 1), "");
  }
  // A hand-made file with an unknown model and serial parts drops them and every record.
  MeasurementStore loaded;
  DeviceIdentity identity;
  ApplyDataFile("DVK-800PRO;1;2\r\n" + ObjectLine("o", {"c"}, {"0102"}), loaded, identity);
  EXPECT_EQ(identity, DeviceIdentity{});
  EXPECT_EQ(loaded.CellName(1, 1), "c");
  EXPECT_EQ(loaded.CellRecord(1, 1), "");
}

// Files as the earlier writer made them (and as people edit them): every field as it was,
// missing lines, a missing last line end. Opening replaces everything held before.
TEST(DataFile, ReadsFilesAsTheyAre) {
  // Appended, not "c" + std::to_string(c): GCC 12 at -O3 warns falsely about the latter.
  const auto numbered = [](const char* prefix, int n) {
    std::string text = prefix;
    text += std::to_string(n);
    return text;
  };
  std::vector<std::string> cells, records;
  for (int c = 1; c <= 100; ++c) {
    cells.push_back(numbered("c", c));
    records.push_back(numbered("R", c));
  }
  std::string full = "TG50;0001;0002\r\n";
  for (int n = 1; n <= 100; ++n) full += ObjectLine(numbered("o", n), cells, records);
  const std::string withoutLastLineEnd = full.substr(0, full.size() - 2);

  MeasurementStore loaded = FullStore();  // previous data set
  DeviceIdentity identity{"MX-41", "9", "9"};

  // Object 100's line has lost its CRLF and is not read at all. Object 100 comes out empty instead
  // of keeping FullStore's data, while object 99 is complete.
  ApplyDataFile(withoutLastLineEnd, loaded, identity);
  EXPECT_EQ(identity, (DeviceIdentity{"TG50", "0001", "0002"}));
  EXPECT_EQ(loaded.ObjectName(99), "o99");
  EXPECT_EQ(loaded.CellRecord(99, 100), "R100");
  EXPECT_EQ(loaded.ObjectName(100), "");
  EXPECT_EQ(loaded.CellName(100, 1), "");
  EXPECT_EQ(loaded.CellRecord(100, 1), "");

  loaded = FullStore();
  // A file with only the identity line and one object line leaves objects 2 to 100 empty, so the
  // result must equal a store built from scratch.
  ApplyDataFile("MX-41;12;34\r\n" + ObjectLine("only", {"a"}, {"0A"}), loaded, identity);
  EXPECT_EQ(identity, (DeviceIdentity{"MX-41", "12", "34"}));
  EXPECT_EQ(loaded.ObjectName(1), "only");
  EXPECT_EQ(loaded.CellRecord(1, 1), "0A");
  MeasurementStore expected;
  expected.SetObjectName(1, "only");
  expected.SetCellName(1, 1, "a");
  expected.SetCellRecord(1, 1, "0A");
  EXPECT_TRUE(loaded == expected);

  // A name written with its ";" splits there and moves the rest of its line one field right.
  loaded = FullStore();
  // Trace: "X;Y" makes X the name and Y cell name 1. Cell name 2 then gets c1, cell name 100's
  // c100 lands in record 1, and record 100 gets R99. R100 is a field past the last record and goes
  // unused.
  ApplyDataFile("TG50;1;2\r\n" + ObjectLine("X;Y", cells, records), loaded, identity);
  EXPECT_EQ(loaded.ObjectName(1), "X");
  EXPECT_EQ(loaded.CellName(1, 1), "Y");
  EXPECT_EQ(loaded.CellName(1, 2), "c1");
  EXPECT_EQ(loaded.CellRecord(1, 1), "c100");
  EXPECT_EQ(loaded.CellRecord(1, 100), "R99");

  // Short lines, a lone CR inside a field, an identity line with fewer fields.
  loaded = FullStore();
  // The identity line holds only the model, so both serial parts read as empty. The lone CR stays
  // in object 1's name because only CRLF ends a line, and ";;;" gives object 2 nothing but empty
  // fields.
  ApplyDataFile("TG50-1\r\nname\rwith cr;cell 1\r\n;;;\r\n", loaded, identity);
  EXPECT_EQ(identity, (DeviceIdentity{"TG50-1", "", ""}));
  EXPECT_EQ(loaded.ObjectName(1), "name\rwith cr");
  EXPECT_EQ(loaded.CellName(1, 1), "cell 1");
  EXPECT_EQ(loaded.CellName(1, 2), "");
  EXPECT_EQ(loaded.ObjectName(2), "");
  EXPECT_TRUE(loaded.CellRecord(50, 50).empty());

  // An empty file, and one whose lines end in LF only, open as an empty data set.
  for (const std::string_view text : {std::string_view(""), std::string_view("TG50;1;2\nA;B\n")}) {
    loaded = FullStore();
    identity = {"TG50", "1", "2"};
    EXPECT_EQ(ApplyDataFile(text, loaded, identity), kPictureNone);
    EXPECT_EQ(identity, DeviceIdentity{});
    EXPECT_TRUE(loaded == MeasurementStore());
  }
}

TEST(ParseTable, SplitsLinesOnlyAtCrLfAndFieldsAtEverySemicolon) {
  // Splitting at CRLF gives the rows "a;;b;\r", "\n;x\rq" and "". "tail;without;end" has no line
  // end and forms no row. Splitting the first row at ";" gives four fields, the last being a lone
  // CR.
  const std::string text = "a;;b;\r\r\n\n;x\rq\r\n\r\ntail;without;end";
  const ParseTable table(text);
  ASSERT_EQ(table.RowCount(), 3u);
  EXPECT_EQ(table.FieldCount(0), 4u);
  EXPECT_EQ(table.Field(0, 0), "a");
  EXPECT_EQ(table.Field(0, 1), "");
  EXPECT_EQ(table.Field(0, 2), "b");
  EXPECT_EQ(table.Field(0, 3), "\r");
  EXPECT_EQ(table.Field(1, 0), "\n");
  EXPECT_EQ(table.Field(1, 1), "x\rq");
  EXPECT_EQ(table.FieldCount(2), 1u);
  EXPECT_EQ(table.Field(2, 0), "");
  // Beyond what the file has, and beyond the table itself, every field is empty.
  EXPECT_EQ(table.Field(3, 0), "");
  EXPECT_EQ(table.Field(0, 4), "");
  EXPECT_EQ(table.Field(499, 499), "");
  EXPECT_EQ(table.Field(100000, 100000), "");
  // A row past the table has no fields, and every lookup outside the table returns an empty field
  // instead of failing.
  EXPECT_EQ(table.FieldCount(100000), 0u);
}

TEST(ParseTable, CutsOversizedFilesWithoutFailing) {
  std::string text;
  for (int k = 0; k < 1000; ++k) {
    text += "f";
    text += std::to_string(k);
    text += ";";
  }
  text += "\r\n";
  text += std::string(1 << 20, 'x') + "\r\n";  // one field of a megabyte
  for (int line = 2; line < 300; ++line) text += "line" + std::to_string(line) + "\r\n";
  const ParseTable table(text);
  EXPECT_EQ(table.RowCount(), kParseMaxLines);
  EXPECT_EQ(table.FieldCount(0), kParseTableFields);
  // Field 0 is f0, so f499 at index kParseTableFields - 1 puts the field limit at 500. Likewise,
  // "line199" as the last kept row puts kParseMaxLines at 200, below the 300 rows written.
  EXPECT_EQ(table.Field(0, kParseTableFields - 1), "f499");
  EXPECT_EQ(table.Field(0, kParseTableFields), "");
  EXPECT_EQ(table.Field(1, 0).size(), 1u << 20);
  EXPECT_EQ(table.Field(kParseMaxLines - 1, 0), "line199");
  EXPECT_EQ(table.Field(kParseMaxLines, 0), "");

  MeasurementStore store;
  DeviceIdentity identity;
  // The identity line's first field, f0, is no known model, so the picture is kPictureNone. Object
  // names still load, and row n fills object n; the megabyte name is kept whole, with no cut to
  // kNameMaxLength.
  EXPECT_EQ(ApplyDataFile(text, store, identity), kPictureNone);
  EXPECT_EQ(store.ObjectName(1), std::string(1 << 20, 'x'));
  EXPECT_EQ(store.ObjectName(100), "line100");
}

// The name joins the model, both serial parts and the local time as
// Model_Serial_Serial(H-MM_D-MM-YYYY). Hour and day are unpadded, while minute and month have two
// digits. A model without decoding gives empty parts, and "/" or "\" inside a part becomes "-".
TEST(DefaultDataFileName, FormatsIdentityAndLocalTime) {
  std::tm time{};
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_mday = 3;
  // tm_mon counts from 0, so 6 is written as 07.
  time.tm_mon = 6;  // July
  // tm_year counts from 1900 and is printed as the full four-digit year.
  time.tm_year = 113;
  // A copy at the largest hour, minute, day and month checks two-digit values in the same year.
  std::tm late = time;
  late.tm_hour = 23;
  late.tm_min = 59;
  late.tm_mday = 31;
  late.tm_mon = 11;
  const struct {
    DeviceIdentity identity;
    const std::tm& when;
    std::string_view name;
  } cases[] = {
      {{"TG50", "0123", "4567"}, time, "TG50_0123_4567(9-05_3-07-2013)"},
      {{"MX-41", "0007", "0193"}, late, "MX-41_0007_0193(23-59_31-12-2013)"},
      {{"TG50-1", "TG50", "50/1"}, time, "TG50-1_TG50_50-1(9-05_3-07-2013)"},
      {{"LQR-700", "1111", "2222"}, time, "__(9-05_3-07-2013)"},
      {{}, time, "__(9-05_3-07-2013)"},
      {{"TG50", "\xC0\xC1", "a\\b"}, time, "TG50_\xC0\xC1_a-b(9-05_3-07-2013)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultDataFileName(c.identity, c.when), c.name);
}

}  // namespace
}  // namespace vandrel
