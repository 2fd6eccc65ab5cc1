// Archives that lie: files cut short anywhere are refused on open and never written, and a read
// whose cells do not all come back is not handed out as whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/Archive.h"
#include "tests/archive/ArchiveFixture.h"

namespace vandrel {
namespace {

using test::FileBytes;
using test::StoreOf;

class ArchiveDamage : public test::ArchiveFolder {
 protected:
  // An archive of several reads, closed (its WAL folded into the file).
  std::string MakeArchive(int reads) {
    auto archive = Open();
    const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Mx41, sim::Fill::Full, 3));
    for (int i = 0; i < reads; ++i) {
      ReadInfo info;
      info.TakenAt = 1000 + i;
      info.Identity = {"MX-41", "0007", "0193"};
      EXPECT_TRUE(archive->Add(info, store));
    }
    archive.reset();
    EXPECT_FALSE(std::filesystem::exists(Companion("-wal")));
    return FileBytes(path_);
  }
  std::filesystem::path Companion(const char* suffix) const {
    std::filesystem::path companion = path_;
    companion += suffix;
    return companion;
  }
};

TEST_F(ArchiveDamage, ArchiveCutAnywhereIsRefusedAndLeftAsItIs) {
  const std::string whole = MakeArchive(6);
  const size_t page = 4096;
  ASSERT_EQ(whole.size() % page, 0u);
  ASSERT_GT(whole.size(), 8 * page);
  const struct {
    const char* where;
    size_t length;
  } cuts[] = {
      {"inside the last page", whole.size() - 100},
      {"one byte short", whole.size() - 1},
      {"the whole last page", whole.size() - page},
      {"three whole pages", whole.size() - 3 * page},
      {"half the file", whole.size() / 2},
      {"inside the first page", 1000},
      {"after the header", 100},
      {"inside the header", 50},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.where);
    const std::string bytes = whole.substr(0, cut.length);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    const auto opened = OpenArchive(path_);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.status().code(), StatusCode::kUnusable);
    EXPECT_EQ(opened.status().message(),
              "Архив «" + path_.string() + "» повреждён; файл оставлен без изменений");
    EXPECT_EQ(FileBytes(path_), bytes);
    EXPECT_FALSE(std::filesystem::exists(Companion("-wal")));
  }
  // The whole file still opens and gives every read.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << whole;
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->List({})->size(), 6u);
}

TEST_F(ArchiveDamage, LongerFileWithSoundStructureStillOpens) {
  // Pages past the count the header states (a file system that kept the old length) hold
  // nothing the archive reads: SQLite's own check finds the structure sound.
  const std::string whole = MakeArchive(2);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << whole << std::string(4096, '\0');
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->List({})->size(), 2u);
}

}  // namespace
}  // namespace vandrel
