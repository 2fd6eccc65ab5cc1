#include "data/ModelTable.h"

#include <gtest/gtest.h>

#include "data/Cp1251.h"
#include "data/DeviceIdentity.h"

namespace vandrel {
namespace {

// A row placed after a row whose word it contains could never be recognised: the first word found
// in the name wins. Display names must be unique, or a data file's model would pick a wrong row.
TEST(ModelTable, EveryRowIsReachableByItsWordAndItsDisplayName) {
  for (size_t i = 0; i < kModelTable.size(); ++i) {
    const ModelEntry& row = kModelTable[i];
    SCOPED_TRACE(row.DisplayName);
    EXPECT_EQ(FindModelByBluetoothName(row.Word), static_cast<int>(i));
    EXPECT_EQ(FindModelByDisplayName(row.DisplayName), &row);
    EXPECT_EQ(row.Picture == kPictureNone, row.Decoder == ResultDecoder::None);
  }
  EXPECT_EQ(FindModelByBluetoothName(u"tg50 1234"), -1);
  EXPECT_EQ(FindModelByDisplayName("TG50/1"), nullptr);
  EXPECT_EQ(FindModelByDisplayName(""), nullptr);
}

// The emulated instrument's name must lead the search back to its own row, with serial parts
// that are four characters each, and its records must be ones the program decodes.
TEST(ModelTable, EmulatedNamesAreRecognisedAsTheirOwnModel) {
  for (size_t i = 0; i < kModelTable.size(); ++i) {
    const ModelEntry& row = kModelTable[i];
    if (row.EmulatedName.empty()) continue;
    SCOPED_TRACE(row.EmulatedName);
    const DecryptedDevice device = DeviceDecrypt(Utf8ToUtf16(row.EmulatedName));
    EXPECT_EQ(device.DeviceModel, static_cast<int>(i));
    EXPECT_EQ(device.Identity.Model, row.DisplayName);
    EXPECT_EQ(device.Identity.Serial1 + "-" + device.Identity.Serial2,
              row.EmulatedName.substr(row.EmulatedName.size() - 9));
    EXPECT_NE(row.Decoder, ResultDecoder::None);
  }
}

}  // namespace
}  // namespace vandrel
