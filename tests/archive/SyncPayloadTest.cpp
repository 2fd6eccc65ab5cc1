// A read's cells and verdicts packed for the server: they come back as they went, and a value
// that is not whole (it comes from the network and another program's database) is refused
// without reading past its end.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "archive/SyncPayload.h"

namespace vandrel::sync {
namespace {

ReadCells SomeCells() {
  ReadCells cells;
  cells.Objects = {{1, "\xD9\xE8\xF2 1"}, {100, ""}};
  cells.Cells = {{1, 1, "\xCA\xE0\xE1\xE5\xEB\xFC", "1434020201"},
                 {1, 2, "", "14340202FF00"},
                 {100, 100, "name", ""},
                 {-3, 70000, std::string("\0\xFF", 2), std::string(300, 'A')}};
  return cells;
}

ReadVerdicts SomeVerdicts() {
  ReadVerdicts verdicts;
  verdicts.Norms = {{0, "ins-500", "insulation", "at-least", 0.5e6, 0, "U<=", 500,
                     "\xD0\xAD\xD0\xBB", "clause 1"},
                    {1, "e", "earth", "range", -1.5, 1e300, "", 0, "", ""}};
  verdicts.Verdicts = {
      {1, 1, 0, "insulation", 1.25e9, "exact", "pass", 0},
      {1, 1, 1, "absorption", 1.3, "exact", "fail", std::nullopt},
      {1, 1, 2, "polarisation", 0, "none", "none", std::nullopt},
      {2, 7, 0, "earth", std::numeric_limits<double>::denorm_min(), "above", "fail", 1},
      {100, 100, 0, "insulation", -0.0, "below", "pass", -5},
  };
  return verdicts;
}

TEST(SyncPayloadTest, ValuesComeBackAsTheyWent) {
  EXPECT_EQ(UnpackCells(PackCells(SomeCells())), SomeCells());
  EXPECT_EQ(UnpackVerdicts(PackVerdicts(SomeVerdicts())), SomeVerdicts());
  EXPECT_EQ(UnpackCells(PackCells({})), ReadCells{});
  EXPECT_EQ(UnpackVerdicts(PackVerdicts({})), ReadVerdicts{});
  // A verdict's words go once per read, not once per verdict: 100 verdicts take less than their
  // values and words alone would.
  ReadVerdicts many;
  for (int c = 1; c <= 100; ++c)
    many.Verdicts.push_back({1, c, 0, "insulation", 1e9, "exact", "pass", 0});
  EXPECT_LT(PackVerdicts(many).size(), 100u * (8 + 10 + 5 + 4));
}

TEST(SyncPayloadTest, ValuesThatAreNotWholeAreRefused) {
  const std::string cells = PackCells(SomeCells());
  const std::string verdicts = PackVerdicts(SomeVerdicts());
  // Cut anywhere, or with a byte too many.
  for (size_t size = 0; size < cells.size(); ++size)
    EXPECT_FALSE(UnpackCells(cells.substr(0, size))) << size;
  for (size_t size = 0; size < verdicts.size(); ++size)
    EXPECT_FALSE(UnpackVerdicts(verdicts.substr(0, size))) << size;
  EXPECT_FALSE(UnpackCells(cells + '\0'));
  EXPECT_FALSE(UnpackVerdicts(verdicts + '\0'));

  const struct {
    const char* what;
    std::string cellsValue;
    std::string verdictsValue;
  } cases[] = {
      {"the other kind", verdicts, cells},
      {"a later layout", std::string("C\x02\0\0", 4), std::string("V\x02\0\0\0", 5)},
      // A count of entries far beyond the bytes that follow.
      {"a huge count", std::string("C\x01\xFF\xFF\xFF\xFF\x0F", 7),
       std::string("V\x01\xFF\xFF\xFF\xFF\x0F", 7)},
      // A length that runs past the end: one object whose name claims 100 bytes.
      {"a long length", std::string("C\x01\x01\x02\x64xy\0", 8),
       std::string("V\x01\x01\x64xy\0\0", 8)},
      // A number of more than ten 7-bit groups.
      {"an endless number", "C\x01" + std::string(12, '\x80'), "V\x01" + std::string(12, '\xFF')},
      // A verdict naming word 5 of a list of one.
      {"a word not in the list", std::string("C\x01\x01\x02\x00\x00", 6) + "x",
       std::string("V\x01\x01\x01p\x00\x01\x02\x02\x00\x05", 11) + std::string(8, '\0') +
           std::string("\x00\x00\x00", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(UnpackCells(c.cellsValue));
    EXPECT_FALSE(UnpackVerdicts(c.verdictsValue));
  }
}

}  // namespace
}  // namespace vandrel::sync
