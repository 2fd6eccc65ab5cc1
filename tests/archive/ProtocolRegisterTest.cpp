// The protocol register: numbers per year, never handed out twice, also across reopening.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ArchiveFixture.h"

namespace vandrel::test {
namespace {

class ProtocolRegister : public ArchiveFolder {};

ProtocolEntry Entry(int number, int year, std::string kind = "insulation",
                    bool provisional = false) {
  return {number, year, std::move(kind), 1780000000, "ООО «Заря»", "Цех № 2", 0, "/tmp/p.pdf",
          12,     3,    provisional};
}

TEST_F(ProtocolRegister, NumbersRunPerYearAndAreNeverReused) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 1);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 2);  // 1 spent though never written
  EXPECT_EQ(*archive->NextProtocolNumber(2027), 1);
  ASSERT_TRUE(archive->AddProtocol(Entry(2, 2026)));
  // A number the user gives is spent as well; the next free one follows it.
  EXPECT_TRUE(*archive->ProtocolNumberUsed(1, 2026));
  EXPECT_FALSE(*archive->ProtocolNumberUsed(7, 2026));
  ASSERT_TRUE(archive->AddProtocol(Entry(7, 2026, "earth")));
  const Status again = archive->AddProtocol(Entry(7, 2026, "bond"));
  EXPECT_EQ(again.code(), StatusCode::kUnusable);
  EXPECT_EQ(again.message(), "Протокол № 7/2026 уже есть в реестре");
  archive.reset();

  archive = Open();
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 8);
  const auto entries = archive->Protocols();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].Number, 7);
  EXPECT_EQ((*entries)[0].Kind, "earth");
  EXPECT_EQ((*entries)[1].Number, 2);
  EXPECT_EQ((*entries)[1].Customer, "ООО «Заря»");
  EXPECT_EQ((*entries)[1].Rows, 12);
  EXPECT_EQ((*entries)[1].Failed, 3);
}

// Provisional numbers (given while the server cannot be reached) run in a sequence of their own,
// are never handed out twice, also across reopening, and never collide with final numbers.
TEST_F(ProtocolRegister, ProvisionalNumbersRunApartAndAreNeverReused) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 1);
  EXPECT_EQ(*archive->NextProvisionalNumber(2026), 1);
  EXPECT_EQ(*archive->NextProvisionalNumber(2026), 2);  // 1 spent though never written
  ASSERT_TRUE(archive->AddProtocol(Entry(2, 2026, "insulation", true)));
  ASSERT_TRUE(archive->AddProtocol(Entry(1, 2026, "earth")));  // 1/2026 beside 1/2026-Л
  const Status again = archive->AddProtocol(Entry(2, 2026, "bond", true));
  EXPECT_EQ(again.code(), StatusCode::kUnusable);
  EXPECT_EQ(again.message(), "Протокол № 2/2026-Л уже есть в реестре");
  // A provisional number typed by the user is spent in its own sequence only.
  EXPECT_FALSE(*archive->ProvisionalNumberUsed(5, 2026));
  ASSERT_TRUE(archive->AddProtocol(Entry(5, 2026, "bond", true)));
  EXPECT_TRUE(*archive->ProvisionalNumberUsed(3, 2026));
  EXPECT_FALSE(*archive->ProtocolNumberUsed(5, 2026));
  // A final number the server gave is spent here too: this archive never hands it out itself.
  ASSERT_TRUE(archive->SpendProtocolNumber(40, 2026));
  ASSERT_TRUE(archive->SpendProtocolNumber(12, 2026));  // never moves the counter back
  archive.reset();

  archive = Open();
  EXPECT_EQ(*archive->NextProvisionalNumber(2026), 6);
  EXPECT_EQ(*archive->NextProvisionalNumber(2027), 1);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 41);
  const auto entries = archive->Protocols();
  ASSERT_TRUE(entries);
  std::vector<std::pair<int, bool>> listed;
  for (const ProtocolEntry& e : *entries) listed.emplace_back(e.Number, e.Provisional);
  EXPECT_EQ(listed, (std::vector<std::pair<int, bool>>{{5, true}, {2, true}, {1, false}}));
}

// An archive whose register was written before provisional numbers keeps every entry, as final
// numbers, and its counter.
TEST_F(ProtocolRegister, OlderRegisterIsKeptWhenProvisionalNumbersArrive) {
  ASSERT_TRUE(Open());
  {
    // The register as the version before kept it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     (std::string(test::kVerdictRowsBeforeVersion9) +
                      "DROP TABLE protocols; DROP TABLE provisional_numbers;"
                      "DROP TABLE shared_items; DROP TABLE shared_notices;"
                      "CREATE TABLE protocols(year INTEGER NOT NULL, number INTEGER NOT "
                      "NULL, kind TEXT NOT NULL, made_at INTEGER NOT NULL, customer TEXT NOT "
                      "NULL, site TEXT NOT NULL, read_id INTEGER NOT NULL, path TEXT NOT "
                      "NULL, row_count INTEGER NOT NULL, failed INTEGER NOT NULL, PRIMARY "
                      "KEY(year, number)) WITHOUT ROWID;"
                      "INSERT INTO protocols VALUES(2026, 3, 'earth', 1, 'A', 'B', 0, 'p', 4, "
                      "1), (2026, 7, 'bond', 2, 'C', 'D', 0, 'q', 5, 0);"
                      "UPDATE protocol_numbers SET last = 9; "
                      "INSERT OR IGNORE INTO protocol_numbers VALUES(2026, 9);"
                      "ALTER TABLE reads DROP COLUMN sites; PRAGMA user_version = 5;")
                         .c_str(),
                     nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  auto archive = Open();
  ASSERT_TRUE(archive);
  const auto entries = archive->Protocols();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].Number, 7);
  EXPECT_EQ((*entries)[0].Path, "q");
  EXPECT_FALSE((*entries)[0].Provisional);
  EXPECT_EQ((*entries)[1].Number, 3);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 10);
  EXPECT_EQ(*archive->NextProvisionalNumber(2026), 1);
  ASSERT_TRUE(archive->AddProtocol(Entry(3, 2026, "earth", true)));
}

}  // namespace
}  // namespace vandrel::test
