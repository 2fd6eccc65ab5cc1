// A read's cells and verdicts packed for the server: they come back as they went, and a value
// that is not whole (it comes from the network and another program's database) is refused
// without reading past its end.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <limits>
#include <string>

#include "archive/Archive.h"
#include "archive/SqliteSync.h"
#include "archive/SyncPayload.h"
#include "tests/archive/ArchiveFixture.h"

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

class CarriedVerdictsTest : public test::ArchiveFolder {};

// Verdicts that come with a read are kept as they came, with their norms, and count its failing
// cells; rows no store can hold (a cell outside 1..100, a fourth quantity, a row repeated) are
// left out rather than breaking the sync or showing up in another cell.
TEST_F(CarriedVerdictsTest, KeptAsTheyCameWithoutRowsNoStoreHolds) {
  ReadVerdicts carried;
  carried.Norms = {{0, "strict", "insulation", "at-least", 1e15, 0, "", 0, "Своя", "п. 1"}};
  carried.Verdicts = {
      {1, 1, 0, "insulation", 2e9, "exact", "fail", 0},
      {1, 1, 1, "absorption", 1.4, "exact", "none", std::nullopt},
      {1, 1, 0, "insulation", 5, "exact", "pass", 0},  // the same item again
      {1, 2, 0, "insulation", 3e9, "above", "pass", 0},
      {7, 100, 0, "bond", 0.01, "below", "fail", 9},  // a norm the read does not carry
      {0, 1, 0, "insulation", 1, "exact", "fail", 0},
      {1, 101, 0, "insulation", 1, "exact", "fail", 0},
      {1, 3, 3, "insulation", 1, "exact", "fail", 0},
      {1, 3, -1, "insulation", 1, "exact", "fail", 0},
  };
  ASSERT_TRUE(Open());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.string().c_str(), &db), SQLITE_OK);
  ReadInfo info;
  info.Identity = test::IdentityOf(sim::Model::Mx41);
  int64_t id = 0;
  EXPECT_EQ(sqlite::InsertRead(db, info, MeasurementStore(), BuiltInNormSet(),
                               {sqlite::NewUuid(), "office", "ivanov", true}, id, &carried),
            SQLITE_OK);
  sqlite3_close(db);

  auto archive = Open();
  const auto kept = archive->KeptVerdicts(id);
  ASSERT_TRUE(kept) << kept.status().message();
  EXPECT_EQ(kept->FailingCellsTotal(), 2);
  EXPECT_EQ(archive->List({})->front().Failed, 2);
  const CellVerdicts& first = kept->Cell(1, 1);
  ASSERT_EQ(first.Count, 2u);
  EXPECT_EQ(first.Items[0].Kind, VerdictKind::Fail);
  EXPECT_EQ(first.Items[0].Value, (JudgedValue{2e9, ValueBound::Exact}));
  ASSERT_TRUE(first.Items[0].By);
  EXPECT_EQ(first.Items[0].By->Id, "strict");
  EXPECT_EQ(first.Items[0].By->Bound.Low, 1e15);
  EXPECT_EQ(first.Items[0].By->Title, "Своя");
  EXPECT_EQ(first.Items[1].Judged, Quantity::Absorption);
  EXPECT_FALSE(first.Items[1].By);
  EXPECT_EQ(kept->Cell(1, 2).Items[0].Value.Bound, ValueBound::Above);
  EXPECT_EQ(kept->Cell(7, 100).Items[0].Kind, VerdictKind::Fail);
  EXPECT_FALSE(kept->Cell(7, 100).Items[0].By);
  EXPECT_EQ(kept->Cell(1, 3).Count, 0u);
  EXPECT_EQ(kept->JudgedCells(), 3);
}

}  // namespace
}  // namespace vandrel::sync
