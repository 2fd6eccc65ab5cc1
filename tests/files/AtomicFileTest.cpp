// The one file writer: what it leaves on disk when the system refuses a step, a target that may
// not be replaced or is held open, the permissions it keeps and the temporaries it cleans up.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "files/AtomicFile.h"
#include "files/FileCalls.h"
#include "tests/files/FileFolder.h"

namespace vandrel {
namespace {

using AtomicFile = FileFolderTest;

std::string PathText(const fs::path& path) { return filecalls::PathText(path); }

// The system's calls, without the pause between two attempts on a file in use.
SaveFileCalls Calls() {
  SaveFileCalls calls = SaveFileCalls::System();
  calls.Pause = [] {};
  return calls;
}

TEST_F(AtomicFile, ReplacedFileKeepsItsPermissions) {
  const fs::path path = dir_ / "data.csv";
  Put(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (fs::status(path).permissions() !=
      (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read))
    GTEST_SKIP() << "the file system keeps no permission bits (Windows)";
  for (const bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled by name" : "written");
    const Status saved = filled ? WriteFileAtomically(path,
                                                      [](const fs::path& temporary) {
                                                        std::ofstream(temporary) << "new";
                                                        return Status::Ok();
                                                      })
                                : WriteFileAtomically(path, "new");
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  }
}

TEST_F(AtomicFile, SaveIntoMissingDirectoryFails) {
  const fs::path path = dir_ / "missing" / "data.csv";
  const Status saved = WriteFileAtomically(path, "text");
  EXPECT_EQ(saved.code(), StatusCode::kIoError);
  EXPECT_NE(saved.message().find(PathText(path)), std::string::npos) << saved.message();
  EXPECT_NE(saved.message().find("Нет такого файла или папки"), std::string::npos)
      << saved.message();
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(AtomicFile, SaveIntoReadOnlyDirectoryLeavesOldFile) {
  const fs::path path = dir_ / "data.csv";
  Put(path, "old");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // A file made there shows it: the superuser passes every check, and a Windows folder's
  // read-only flag does not stop new files.
  if (std::ofstream(dir_ / "probe")) GTEST_SKIP() << "permissions are not enforced here";
  const Status saved = WriteFileAtomically(path, "new");
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.message().find(PathText(path)), std::string::npos) << saved.message();
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

// Replaced by a rename on Linux, refused on Windows: refused everywhere, before anything is made.
TEST_F(AtomicFile, ReadOnlyTargetIsRefusedAndKept) {
  const fs::path path = dir_ / filecalls::PathFromText("Замеры.csv");
  Put(path, "old");
  fs::permissions(path, fs::perms::owner_read);
  const Status saved = WriteFileAtomically(path, "new");
  EXPECT_EQ(saved.code(), StatusCode::kReadOnly);
  EXPECT_EQ(saved.message(),
            "Файл «" + PathText(path) + "» доступен только для чтения: он не заменён");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(AtomicFile, SaveOverADirectoryFailsAndCleansUp) {
  const fs::path path = dir_ / "taken.csv";
  fs::create_directory(path);
  Put(path / "inside", "kept");
  const Status saved = WriteFileAtomically(path, "new");
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.message().find(PathText(path)), std::string::npos) << saved.message();
  EXPECT_EQ(Contents(path / "inside"), "kept");
  EXPECT_EQ(EntryCount(), 1u) << "the temporary file was removed";

  EXPECT_FALSE(WriteFileAtomically(dir_ / "", "new"));
}

// I/O errors at each step after the temporary file exists: the old file stays, the temporary
// file goes, the failure is reported.
TEST_F(AtomicFile, InjectedFailuresLeaveOldFile) {
  const fs::path path = dir_ / "data.csv";
  const auto failWith = [](int code) {
    return [code](auto&&...) {
      errno = code;
      return -1;
    };
  };
  const auto system = Calls();
  const auto shortThenFull = [system](int fd, const void* data, size_t size) -> ssize_t {
    if (size > 10) return system.Write(fd, data, 10);
    errno = ENOSPC;
    return -1;
  };
  const auto writesNothing = [](int, const void*, size_t) -> ssize_t { return 0; };
  const auto with = [&](auto change) {
    SaveFileCalls calls = system;
    change(calls);
    return calls;
  };

  const struct {
    const char* name;
    SaveFileCalls calls;
    std::string_view reason;
  } cases[] = {
      {"disk full after a short write", with([&](SaveFileCalls& c) { c.Write = shortThenFull; }),
       "Недостаточно места на диске"},
      {"write makes no progress", with([&](SaveFileCalls& c) { c.Write = writesNothing; }),
       "Ошибка ввода-вывода"},
      {"write error", with([&](SaveFileCalls& c) { c.Write = failWith(EIO); }),
       "Ошибка ввода-вывода"},
      {"sync error", with([&](SaveFileCalls& c) { c.Sync = failWith(EIO); }),
       "Ошибка ввода-вывода"},
      {"rename error", with([&](SaveFileCalls& c) { c.Rename = failWith(EXDEV); }),
       "Файлы на разных дисках"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path, "old");
    const Status saved = WriteFileAtomically(path, std::string(1000, 'n'), c.calls);
    EXPECT_EQ(saved.code(), StatusCode::kIoError);
    EXPECT_NE(saved.message().find(PathText(path)), std::string::npos) << saved.message();
    EXPECT_NE(saved.message().find(c.reason), std::string::npos) << saved.message();
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(EntryCount(), 1u);
  }
}

TEST_F(AtomicFile, InterruptedWritesAreResumed) {
  const auto system = Calls();
  int calls = 0;
  SaveFileCalls interrupted = system;
  interrupted.Write = [&](int fd, const void* data, size_t size) -> ssize_t {
    if (++calls % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return system.Write(fd, data, std::min<size_t>(size, 7));
  };
  const fs::path path = dir_ / "data.csv";
  const std::string text(1000, 'x');
  const Status saved = WriteFileAtomically(path, text, interrupted);
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(Contents(path), text);
}

// Another program holds the target open (Windows refuses the rename with a sharing violation):
// the writer tries again for a while, then says so; the old file stays.
TEST_F(AtomicFile, TargetInUseIsRetriedThenRefused) {
  const fs::path path = dir_ / filecalls::PathFromText("Отчет.xlsx");
  for (const int busyTimes : {3, kInUseAttempts}) {
    SCOPED_TRACE(busyTimes);
    Put(path, "old");
    SaveFileCalls calls = Calls();
    int renames = 0, pauses = 0;
    calls.Pause = [&] { ++pauses; };
    calls.Rename = [&](const char* from, const char* to) {
      if (++renames <= busyTimes) {
        errno = EBUSY;
        return -1;
      }
      return SaveFileCalls::System().Rename(from, to);
    };
    const Status saved = WriteFileAtomically(path, "new", calls);
    EXPECT_EQ(EntryCount(), 1u);
    if (busyTimes < kInUseAttempts) {
      EXPECT_TRUE(saved) << saved.message();
      EXPECT_EQ(Contents(path), "new");
      EXPECT_EQ(pauses, busyTimes);
    } else {
      EXPECT_EQ(saved.code(), StatusCode::kInUse);
      EXPECT_EQ(saved.message(),
                "Файл «" + PathText(path) + "» открыт другой программой: закройте его и повторите");
      EXPECT_EQ(Contents(path), "old");
      EXPECT_EQ(renames, kInUseAttempts);
    }
  }
}

// Temporaries of the same target left by a killed process go at the next write; other files,
// also those that only look alike, stay.
TEST_F(AtomicFile, StaleTemporariesOfTheTargetAreRemoved) {
  const fs::path path = dir_ / filecalls::PathFromText("Замеры 1.csv");
  const char* stale[] = {".Замеры 1.csv.0badf00d.tmp", ".Замеры 1.csv.123456789.tmp"};
  const char* kept[] = {".Замеры 2.csv.0badf00d.tmp", ".Замеры 1.csv.notmine.tmp",
                        "Замеры 1.csv.0badf00d.tmp", ".Замеры 1.csv.0badf00d.tmp.xlsx"};
  for (const char* name : stale) Put(dir_ / filecalls::PathFromText(name), "partial");
  for (const char* name : kept) Put(dir_ / filecalls::PathFromText(name), "other");
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir_ / filecalls::PathFromText(name)));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir_ / filecalls::PathFromText(name)));
  EXPECT_EQ(Contents(path), "new");
}

// A file another library writes by name: its failure or exception leaves the old file and no
// temporary.
TEST_F(AtomicFile, FillerFailuresLeaveOldFile) {
  const fs::path path = dir_ / "report.xlsx";
  Put(path, "old");
  const Status refused = WriteFileAtomically(path, [](const fs::path& temporary) {
    std::ofstream(temporary) << "half";
    return Status::Error(StatusCode::kIoError, "the workbook could not be written");
  });
  EXPECT_EQ(refused.message(), "the workbook could not be written");
  EXPECT_THROW(static_cast<void>(WriteFileAtomically(path,
                                                     [](const fs::path& temporary) -> Status {
                                                       std::ofstream(temporary) << "half";
                                                       throw std::runtime_error("library");
                                                     })),
               std::runtime_error);
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

}  // namespace
}  // namespace vandrel
