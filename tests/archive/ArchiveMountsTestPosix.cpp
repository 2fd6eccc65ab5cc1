// The archive on a disk that is full or may not be written: everything it holds can still be
// read, nothing is written, and the user is told why.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "archive/Archive.h"
#include "tests/archive/ArchiveFixture.h"
#include "tests/support/Tmpfs.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using test::FileBytes;
using test::StoreOf;

// Every read has the same identity, so only TakenAt tells the reads apart.
ReadInfo Taken(int64_t at) {
  ReadInfo info;
  info.TakenAt = at;
  info.Identity = {"TG50", "0001", "0002"};
  return info;
}

// Appends the suffix to the whole file name, so "archive.sqlite" becomes "archive.sqlite-wal",
// which is how SQLite names its companion files.
fs::path With(const fs::path& path, const char* suffix) {
  fs::path companion = path;
  companion += suffix;
  return companion;
}

TEST(ArchiveOnMounts, ReadOnlyFolderShowsTheReadsStillInTheWal) {
  // The tmpfs is 8 MiB; where none can be mounted, the test is skipped instead of failing.
  test::Tmpfs disk(8 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs may be mounted here";
  const fs::path original = disk.Folder() / "work.sqlite";
  const fs::path copy = disk.Folder() / "archive.sqlite";
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Tg50, sim::Fill::Demo, 4));
  {
    auto archive = *OpenArchive(original);
    ASSERT_TRUE(archive->Add(Taken(1), store));
    // A second connection keeps the WAL from being folded into the file while the pair is
    // copied, as a program that is still running would.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(original.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "PRAGMA wal_autocheckpoint = 0; SELECT count(*) FROM reads",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(archive->Add(Taken(2), store));
    ASSERT_TRUE(archive->Add(Taken(3), store));
    // The main file and its WAL are copied while both connections are open, so reads 2 and 3 stay
    // in the copied WAL and not in the copied main file.
    fs::copy_file(original, copy);
    fs::copy_file(With(original, "-wal"), With(copy, "-wal"));
    sqlite3_close(reader);
  }
  // A non-empty WAL shows that the copy holds reads that exist only there.
  ASSERT_GT(fs::file_size(With(copy, "-wal")), 0u);
  fs::remove(With(original, "-wal"));
  fs::remove(With(original, "-shm"));
  // Byte snapshots of both files prove that opening on a read-only mount writes to neither one.
  const std::string before = FileBytes(copy);
  const std::string walBefore = FileBytes(With(copy, "-wal"));
  ASSERT_TRUE(disk.SetReadOnly(true));

  {
    auto opened = OpenArchive(copy);
    ASSERT_TRUE(opened) << opened.status().message();
    auto archive = *opened;
    EXPECT_TRUE(archive->ReadOnly());
    const auto reads = archive->List({});
    ASSERT_TRUE(reads) << reads.status().message();
    // All three reads are listed and come back whole, including the two that live only in the WAL.
    EXPECT_EQ(reads->size(), 3u);
    for (const ReadSummary& read : *reads) EXPECT_EQ(archive->Get(read.Id)->Store, store);
    // Adding is refused with kReadOnly and not with a general error.
    EXPECT_EQ(archive->Add(Taken(4), store).status().code(), StatusCode::kReadOnly);
  }
  EXPECT_EQ(FileBytes(copy), before);
  EXPECT_EQ(FileBytes(With(copy, "-wal")), walBefore);
  ASSERT_TRUE(disk.SetReadOnly(false));
}

TEST(ArchiveOnMounts, FullDiskStillListsAndGivesReadsAndSaysWhyItTakesNone) {
  // A 1 MiB tmpfs is small enough for Fill to use up its space quickly.
  test::Tmpfs disk(1 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs may be mounted here";
  const fs::path path = disk.Folder() / "archive.sqlite";
  const MeasurementStore store = StoreOf(sim::MakeMemory(sim::Model::Tg50, sim::Fill::Demo, 5));
  {
    auto archive = *OpenArchive(path);
    ASSERT_TRUE(archive->Add(Taken(1), store));
    ASSERT_TRUE(archive->Add(Taken(2), store));
  }
  // Fill takes the rest of the space with a file named "filler", which is removed further down.
  disk.Fill();

  // Opening still succeeds on a full disk: the archive becomes read-only and gives a reason, and
  // the rejected Add names both the file and that reason.
  auto opened = OpenArchive(path);
  ASSERT_TRUE(opened) << opened.status().message();
  auto archive = *opened;
  const auto reads = archive->List({});
  ASSERT_TRUE(reads) << reads.status().message();
  ASSERT_EQ(reads->size(), 2u);
  EXPECT_EQ(archive->Get(reads->front().Id)->Store, store);
  EXPECT_TRUE(archive->ReadOnly());
  EXPECT_EQ(archive->ReadOnlyReason(), "Недостаточно места на диске");
  const auto added = archive->Add(Taken(3), store);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.status().message(),
            "Не удалось записать в архив «" + path.string() + "»: Недостаточно места на диске");

  // Space again: the archive takes reads as before.
  archive.reset();
  // The archive is released before the filler goes, so reopening checks the free space again and
  // finds the archive writable.
  fs::remove(disk.Folder() / "filler");
  archive = *OpenArchive(path);
  EXPECT_FALSE(archive->ReadOnly());
  EXPECT_TRUE(archive->Add(Taken(3), store));
}

}  // namespace
}  // namespace vandrel
