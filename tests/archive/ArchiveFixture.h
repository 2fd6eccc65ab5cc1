// A fresh folder per test for real archive files, and stores filled from the emulator.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "archive/Archive.h"
#include "data/MeasurementStore.h"
#include "sim/EmulatorMemory.h"

namespace vandrel::test {

class ArchiveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("vandrel-archive-") + info->test_suite_name() + "-" + info->name() + "-" +
            std::to_string(std::random_device{}()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "archive.sqlite";
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(dir_, error);
  }

  std::shared_ptr<Archive> Open() {
    auto opened = OpenArchive(path_);
    EXPECT_TRUE(opened) << opened.status().message();
    return opened ? *opened : nullptr;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// Takes the verdicts of a present archive back to the layout of the versions before 9: their
// table of a row per verdict is still in every archive; the packed one goes.
inline constexpr const char* kVerdictRowsBeforeVersion9 = "DROP TABLE object_verdicts;";

// The store a read of the emulated memory leaves (extended command set).
inline MeasurementStore StoreOf(const sim::EmulatorMemory& memory) {
  return sim::StoreOfMemory(memory);
}

inline DeviceIdentity IdentityOf(sim::Model model, std::string serial1 = "0007",
                                 std::string serial2 = "0193") {
  return {std::string(sim::ModelName(model)), std::move(serial1), std::move(serial2)};
}

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vandrel::test
