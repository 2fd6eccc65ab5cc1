// The office's filters over the archive's reads: customer site (object names, letters of either
// case), date range and instrument together; the site names of reads kept before the filter
// existed; and a measurement's history over reads made on different computers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "data/Cp1251.h"
#include "sim/EmulatorMemory.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

using test::ArchiveFolder;

// Opens a second, raw SQLite connection to the archive file to change its tables behind Archive's
// back; an SQLite error text is printed with the failure and then freed.
void RunSql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Every read gets the same serials, so the model and the time are all that set reads apart; the
// time is what Times reports.
ReadInfo InfoAt(const char* model, int64_t takenAt) {
  ReadInfo info;
  info.TakenAt = takenAt;
  info.Identity = {model, "0007", "0193"};
  return info;
}

// A store with these object names (UTF-8 here, code page 1251 in the store) in objects 1, 2 ...
MeasurementStore StoreNamed(const std::vector<std::string>& names) {
  MeasurementStore store;
  int object = 1;
  for (const std::string& name : names) store.SetObjectName(object++, Utf8ToCp1251(name));
  return store;
}

// Times gives each matching read's TakenAt in List's order; if List fails it records the failure
// and returns an empty list.
class ArchiveFilterTest : public ArchiveFolder {
 protected:
  // The times of the reads that match, newest first.
  std::vector<int64_t> Times(Archive& archive, const ReadFilter& filter) {
    std::vector<int64_t> times;
    const auto reads = archive.List(filter);
    EXPECT_TRUE(reads) << reads.status().message();
    if (reads)
      for (const ReadSummary& r : *reads) times.push_back(r.Info.TakenAt);
    return times;
  }
};

// Four reads at times 100 to 400; the one at 400 has no object names, so no site text can ever
// match it.
TEST_F(ArchiveFilterTest, SiteMatchesAnyObjectNameInEitherCaseTogetherWithDateAndInstrument) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  ASSERT_TRUE(archive->Add(InfoAt("MX-41", 100), StoreNamed({"Щит №3", "ЁЖ-Котельная"})));
  ASSERT_TRUE(archive->Add(InfoAt("TG50", 200), StoreNamed({"Boiler ROOM", "Їжак ґанок"})));
  ASSERT_TRUE(archive->Add(InfoAt("MX-41", 300), StoreNamed({"ab", "cd", "Щит ?"})));
  ASSERT_TRUE(archive->Add(InfoAt("MX-41", 400), StoreNamed({})));

  // An empty optional sets no bound on that side of the date range.
  const std::optional<int64_t> any;
  const struct {
    const char* what;
    const char* site;
    std::optional<int64_t> from;
    std::optional<int64_t> until;
    const char* model;
    std::vector<int64_t> times;
  } cases[] = {
      {"no filter", "", any, any, "", {400, 300, 200, 100}},
      {"Cyrillic capitals find small letters", "ЩИТ", any, any, "", {300, 100}},
      {"small letters find capitals, Ё too", "ёж-к", any, any, "", {100}},
      {"е finds Ё", "еж-к", any, any, "", {100}},
      {"the second object's name counts", "котельн", any, any, "", {100}},
      {"Latin either case", "boiler room", any, any, "", {200}},
      {"Ukrainian capitals", "ЇЖАК ҐАНОК", any, any, "", {200}},
      {"a number sign and digit", "№3", any, any, "", {100}},
      {"nothing contains it", "подстанция", any, any, "", {}},
      {"two names are not one text", "bc", any, any, "", {}},
      {"a line feed is in no name", "ab\ncd", any, any, "", {}},
      {"a letter code page 1251 lacks is not a '?'", "Щит 日", any, any, "", {}},
      {"a real '?' is found", "щит ?", any, any, "", {300}},
      {"from is inclusive", "", 200, any, "", {400, 300, 200}},
      {"until is exclusive", "", any, 300, "", {200, 100}},
      {"a range between", "", 150, 350, "", {300, 200}},
      {"an empty range", "", 300, 300, "", {}},
      {"site and dates", "щит", 101, any, "", {300}},
      {"site and instrument", "щит", any, any, "TG50", {}},
      {"instrument and site", "AB", any, any, "MX-41", {300}},
  };
  // An empty site or model leaves that filter out, as the "no filter" case shows with all four
  // reads, newest first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReadFilter filter;
    filter.Site = c.site;
    filter.From = c.from;
    filter.Until = c.until;
    filter.Model = c.model;
    EXPECT_EQ(Times(*archive, filter), c.times);
  }
}

// The reads are added inside a scope so the archive is closed before the raw SQL changes its file.
TEST_F(ArchiveFilterTest, SiteNamesOfReadsKeptBeforeTheFilterAreFilledInOnOpening) {
  {
    auto archive = Open();
    ASSERT_TRUE(archive);
    ASSERT_TRUE(archive->Add(InfoAt("MX-41", 100), StoreNamed({"Щит 1", "Насосная"})));
    ASSERT_TRUE(archive->Add(InfoAt("MX-41", 200), StoreNamed({"ЩИТ 2", "Учёт"})));
    ASSERT_TRUE(archive->Add(InfoAt("MX-41", 300), StoreNamed({})));
  }
  // The archive as the version before kept it: no site names.
  RunSql(path_, std::string(test::kVerdictRowsBeforeVersion9) +
                    "ALTER TABLE reads DROP COLUMN sites; PRAGMA user_version = 7;");
  // Opening a file of user_version 7 fills in the site names from the stored object names; "учет"
  // finding "Учёт" shows that the е/ё match holds for filled-in names too.
  auto archive = Open();
  ASSERT_TRUE(archive);
  ReadFilter site;
  site.Site = "щит";
  EXPECT_EQ(Times(*archive, site), (std::vector<int64_t>{200, 100}));
  site.Site = "НАСОС";
  EXPECT_EQ(Times(*archive, site), (std::vector<int64_t>{100}));
  site.Site = "учет";
  EXPECT_EQ(Times(*archive, site), (std::vector<int64_t>{200}));
  // An empty filter still lists all three reads, including the one with no names.
  EXPECT_EQ(Times(*archive, {}).size(), 3u);
}

TEST_F(ArchiveFilterTest, HistorySpansReadsOfEveryComputerAndTheListSaysWhoReadEach) {
  const auto memory = sim::MakeMemory(sim::Model::Tg50, sim::Fill::Full, 9);
  // Each store keeps object "Щит 1", cell "A" and a record taken from a different emulated cell,
  // so the two reads hold different values.
  auto storeWith = [&](int cell) {
    MeasurementStore store = StoreNamed({"Щит 1"});
    store.SetCellName(1, 1, "A");
    store.SetCellRecord(1, 1, sim::ExpectedRecordText(memory, 1, cell, false));
    return store;
  };
  auto archive = Open();
  ASSERT_TRUE(archive);
  const auto mine = archive->Add(InfoAt("TG50", 100), storeWith(1));
  const auto theirs = archive->Add(InfoAt("TG50", 200), storeWith(2));
  ASSERT_TRUE(mine && theirs);
  // The second read as a sync brings it from another laptop.
  RunSql(path_, "UPDATE reads SET computer = 'laptop-2', user_name = 'Петров' WHERE id = " +
                    std::to_string(*theirs));

  // The trend is keyed by decoder, object name in code page 1251 and cell name, and it returns the
  // points oldest first (100, then 200); List returns them newest first, so the synced read is
  // (*list)[0].
  const auto points = archive->Trend({ResultDecoder::Earth, Utf8ToCp1251("Щит 1"), "A"});
  ASSERT_TRUE(points) << points.status().message();
  std::vector<ReadId> reads;
  for (const HistoryPoint& p : *points) reads.push_back(p.Read);
  EXPECT_EQ(reads, (std::vector<ReadId>{*mine, *theirs}));

  const auto list = archive->List({});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Info.Computer, "laptop-2");
  EXPECT_EQ((*list)[0].Info.UserName, "Петров");
  // A read made here carries this computer's and user's names.
  EXPECT_FALSE((*list)[1].Info.Computer.empty() && (*list)[1].Info.UserName.empty());
}

}  // namespace
}  // namespace vandrel
