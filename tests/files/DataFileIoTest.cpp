/*
 * Tests the data file on disk. SaveDataFileAtomically replaces an existing file with
 * DataFileText's output and leaves no temporary behind. ReadWholeFile returns the bytes unchanged
 * for ApplyDataFile. A failed read gives no value and an error naming both the path and the
 * system's reason. Each test runs in its own FileFolderTest folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/DataFile.h"
#include "tests/files/FileFolder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

using DataFileIo = FileFolderTest;

TEST_F(DataFileIo, SavedFileReadsBackAsTheSameDataSet) {
  MeasurementStore store;
  store.SetObjectName(1, "\xD9\xE8\xF2 \xB9\x31");  // "Щит №1"
  store.SetCellName(1, 1, "\xC7\xE0\xE7\xE5\xEC\xEB\xE5\xED\xE8\xE5");
  store.SetCellRecord(1, 1, "14A5010200FF");
  const DeviceIdentity identity{"TG50-1", "1234", "5678"};
  const fs::path path = dir_ / "TG50-1_1234_5678(9-05_3-07-2013).csv";
  // An existing file at the path makes the save a replacement.
  Put(path, "old contents");

  const Status saved = SaveDataFileAtomically(path, DataFileText(store, identity));
  ASSERT_TRUE(saved) << saved.message();
  EXPECT_EQ(EntryCount(), 1u) << "no temporary file is left behind";

  std::string error;
  const auto text = ReadWholeFile(path, error);
  ASSERT_TRUE(text.has_value()) << error;
  EXPECT_EQ(*text, DataFileText(store, identity));
  MeasurementStore loaded;
  DeviceIdentity loadedIdentity;
  EXPECT_EQ(ApplyDataFile(*text, loaded, loadedIdentity), kPictureEarthTester);
  EXPECT_TRUE(loaded == store);
  EXPECT_EQ(loadedIdentity, identity);
}

TEST_F(DataFileIo, ReadFailuresNameThePath) {
  struct Case {
    fs::path path;
    std::string_view reason;
  };
  std::vector<Case> cases = {
      {dir_ / "absent.csv", "Нет такого файла или папки"},
      {dir_, "Это папка"},
  };
  // Opening a FIFO would wait for a writer for ever; a device is no data file either.
  for (const fs::path& special : NonRegularFiles(dir_))
    cases.push_back({special, "не обычный файл"});
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadWholeFile(c.path, error).has_value());
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }

  const fs::path empty = dir_ / "empty.csv";
  Put(empty, "");
  std::string error;
  // An empty file is a successful read of empty text, not an error.
  const auto text = ReadWholeFile(empty, error);
  ASSERT_TRUE(text.has_value()) << error;
  EXPECT_EQ(*text, "");
}

}  // namespace
}  // namespace vandrel
