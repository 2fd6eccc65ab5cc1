// The one writer against every kind of target: nothing that is not a regular file is ever
// replaced, and a symbolic link is written through, not over.
#include <gtest/gtest.h>

#include "files/AtomicFile.h"
#include "tests/files/FileFolder.h"
#include "tests/support/OutputTargets.h"

namespace vandrel {
namespace {

using OutputTargets = FileFolderTest;

// Every target is tried with both overloads: plain text, and a filler that writes the temporary. A
// refused target must keep its kind, give kUnusable with NotRegularMessage, never run the filler
// and add no folder entry. Any other target must end with "new" both at target.written and read
// through target.path.
TEST_F(OutputTargets, OnlyRegularFilesAndNewNamesAreWritten) {
  for (const auto& target : test::MakeOutputTargets(dir_)) {
    for (const bool filled : {false, true}) {
      SCOPED_TRACE(target.kind + (filled ? " (filler)" : " (bytes)"));
      const fs::file_type kindBefore = test::KindNow(target.path);
      const size_t entriesBefore = EntryCount();
      bool fillerRan = false;
      const Status saved = filled ? WriteFileAtomically(target.path,
                                                        [&](const fs::path& temporary) {
                                                          fillerRan = true;
                                                          Put(temporary, "new");
                                                          return Status::Ok();
                                                        })
                                  : WriteFileAtomically(target.path, "new");
      EXPECT_EQ(test::KindNow(target.path), kindBefore);
      if (target.refused) {
        EXPECT_EQ(saved.code(), StatusCode::kUnusable);
        EXPECT_EQ(saved.message(), test::NotRegularMessage(target.path));
        EXPECT_FALSE(fillerRan);
        EXPECT_EQ(EntryCount(), entriesBefore);
      } else {
        ASSERT_TRUE(saved) << saved.message();
        EXPECT_EQ(Contents(target.written), "new");
        EXPECT_EQ(Contents(target.path), "new");
      }
    }
  }
}

TEST_F(OutputTargets, LinkChainsAreFollowedAndLoopsRefused) {
  Put(dir_ / "end.csv", "old");
  // The relative target of second resolves against its own folder, and first points at second,
  // which makes a chain of two links.
  fs::create_symlink("end.csv", dir_ / "second");
  fs::create_symlink(dir_ / "second", dir_ / "first");
  // The write goes through both links to end.csv and leaves each link in place.
  ASSERT_TRUE(WriteFileAtomically(dir_ / "first", "new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
  EXPECT_EQ(Contents(dir_ / "end.csv"), "new");

  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  const size_t entries = EntryCount();
  // The two links point at each other, so resolving never ends. The save fails, names the path it
  // was given and leaves no temporary behind.
  const Status saved = WriteFileAtomically(dir_ / "loop-a", "new");
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.message().find("loop-a"), std::string::npos) << saved.message();
  EXPECT_EQ(EntryCount(), entries);
}

}  // namespace
}  // namespace vandrel
