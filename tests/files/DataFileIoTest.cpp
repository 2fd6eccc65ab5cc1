#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "files/DataFile.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

class DataFileIo : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vandrel-files-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Put(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }

  fs::path dir_;
};

TEST_F(DataFileIo, SavedFileReadsBackAsTheSameDataSet) {
  MeasurementStore store;
  store.SetObjectName(1, "\xD9\xE8\xF2 \xB9\x31");  // "Щит №1"
  store.SetCellName(1, 1, "\xC7\xE0\xE7\xE5\xEC\xEB\xE5\xED\xE8\xE5");
  store.SetCellRecord(1, 1, "14A5010200FF");
  const DeviceIdentity identity{"TG50-1", "1234", "5678"};
  const fs::path path = dir_ / "TG50-1_1234_5678(9-05_3-07-2013).csv";
  Put(path, "old contents");

  std::string error;
  ASSERT_TRUE(SaveDataFileAtomically(path, DataFileText(store, identity), error)) << error;
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left behind";

  const auto text = ReadWholeFile(path, error);
  ASSERT_TRUE(text.has_value()) << error;
  EXPECT_EQ(*text, DataFileText(store, identity));
  MeasurementStore loaded;
  DeviceIdentity loadedIdentity;
  EXPECT_EQ(ApplyDataFile(*text, loaded, loadedIdentity), kPictureEarthTester);
  EXPECT_TRUE(loaded == store);
  EXPECT_EQ(loadedIdentity, identity);
}

TEST_F(DataFileIo, ReplacedFileKeepsItsPermissions) {
  const fs::path path = dir_ / "data.csv";
  Put(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  if (fs::status(path).permissions() !=
      (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read))
    GTEST_SKIP() << "the file system keeps no permission bits (Windows)";
  std::string error;
  ASSERT_TRUE(SaveDataFileAtomically(path, "new", error)) << error;
  EXPECT_EQ(Contents(path), "new");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DataFileIo, SaveIntoMissingDirectoryFails) {
  const fs::path path = dir_ / "missing" / "data.csv";
  std::string error;
  EXPECT_FALSE(SaveDataFileAtomically(path, "text", error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(DataFileIo, SaveIntoReadOnlyDirectoryLeavesOldFile) {
  const fs::path path = dir_ / "data.csv";
  Put(path, "old");
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // A file made there shows it: the superuser passes every check, and a Windows folder's
  // read-only flag does not stop new files.
  if (std::ofstream(dir_ / "probe")) GTEST_SKIP() << "permissions are not enforced here";
  std::string error;
  EXPECT_FALSE(SaveDataFileAtomically(path, "new", error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_EQ(Contents(path), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(DataFileIo, SaveOverADirectoryFailsAndCleansUp) {
  const fs::path path = dir_ / "taken.csv";
  fs::create_directory(path);
  Put(path / "inside", "kept");
  std::string error;
  EXPECT_FALSE(SaveDataFileAtomically(path, "new", error));
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  EXPECT_EQ(Contents(path / "inside"), "kept");
  EXPECT_EQ(EntryCount(), 1u) << "the temporary file was removed";

  EXPECT_FALSE(SaveDataFileAtomically(dir_ / "", "new", error));
}

// I/O errors at each step after the temporary file exists: the old file stays, the temporary
// file goes, the failure is reported.
TEST_F(DataFileIo, InjectedFailuresLeaveOldFile) {
  const fs::path path = dir_ / "data.csv";
  const auto failWith = [](int code) {
    return [code](auto&&...) {
      errno = code;
      return -1;
    };
  };
  const auto system = SaveFileCalls::System();
  const auto shortThenFull = [system](int fd, const void* data, size_t size) -> ssize_t {
    if (size > 10) return system.Write(fd, data, 10);
    errno = ENOSPC;
    return -1;
  };
  const auto writesNothing = [](int, const void*, size_t) -> ssize_t { return 0; };

  const struct {
    const char* name;
    SaveFileCalls calls;
    std::string_view reason;
  } cases[] = {
      {"disk full after a short write",
       {shortThenFull, system.Sync, system.Rename},
       "No space left on device"},
      {"write makes no progress", {writesNothing, system.Sync, system.Rename}, "Input/output"},
      {"write error", {failWith(EIO), system.Sync, system.Rename}, "Input/output error"},
      {"sync error", {system.Write, failWith(EIO), system.Rename}, "Input/output error"},
      {"rename error", {system.Write, system.Sync, failWith(EXDEV)}, "cross-device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path, "old");
    std::string error;
    EXPECT_FALSE(SaveDataFileAtomically(path, std::string(1000, 'n'), error, c.calls));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(EntryCount(), 1u);
  }
}

TEST_F(DataFileIo, InterruptedWritesAreResumed) {
  const auto system = SaveFileCalls::System();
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
  const std::string text = DataFileText(MeasurementStore(), {"MX-41", "1", "2"});
  std::string error;
  ASSERT_TRUE(SaveDataFileAtomically(path, text, error, interrupted)) << error;
  EXPECT_EQ(Contents(path), text);
}

TEST_F(DataFileIo, ReadFailuresNameThePath) {
  const struct {
    fs::path path;
    std::string_view reason;
  } cases[] = {
      {dir_ / "absent.csv", "No such file or directory"},
      {dir_, "Is a directory"},
      // Opening a FIFO would wait for a writer for ever; a device is no data file either.
      {dir_ / "fifo.csv", "не обычный файл"},
      {"/dev/zero", "не обычный файл"},
  };
  ASSERT_EQ(::mkfifo((dir_ / "fifo.csv").c_str(), 0600), 0);
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadWholeFile(c.path, error).has_value());
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  const fs::path empty = dir_ / "empty.csv";
  Put(empty, "");
  std::string error;
  const auto text = ReadWholeFile(empty, error);
  ASSERT_TRUE(text.has_value()) << error;
  EXPECT_EQ(*text, "");
}

}  // namespace
}  // namespace vandrel
