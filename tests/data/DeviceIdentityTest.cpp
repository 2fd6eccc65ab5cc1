/*
 * Tests how DeviceDecrypt reads an instrument's UTF-16 name into a model index, a display name, a
 * picture and two serial parts converted to code page 1251. The case table also ties filterNames
 * to whether a model was found. The second test shows that the picture and the decoding flag
 * depend only on the display name.
 */
#include "data/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace vandrel {
namespace {

TEST(DeviceIdentity, RecognisesModelAndCutsSerialParts) {
  const struct {
    std::u16string_view name;
    bool listed;
    int model;
    std::string_view display;
    int picture;
    std::string_view serial1;
    std::string_view serial2;
  } cases[] = {
      {u"TG50/1 1234-5678", true, 0, "TG50-1", 9, "1234", "5678"},
      {u"MX-41_0007.0193", true, 5, "MX-41", 10, "0007", "0193"},
      {u"XTG50Y 0001 0002", true, 1, "TG50", 9, "0001", "0002"},
      {u"LQR700 1111 2222", true, 2, "LQR-700", 8, "1111", "2222"},
      {u"DVK800PRO 3333 4444", true, 3, "DVK-800PRO", 8, "3333", "4444"},
      {u"DVK800 5555 6666", true, 4, "DVK-800", 8, "5555", "6666"},
      // Matching is case-sensitive.
      {u"tg50 1234-5678", false, -1, "", 8, "1234", "5678"},
      {u"TG50", true, 1, "TG50", 9, "TG50", "TG50"},
      {u"TG50/1", true, 0, "TG50-1", 9, "TG50", "50/1"},
      // Nine characters is the shortest name with both parts at the end, ten moves part 1.
      {u"TG50A1234", true, 1, "TG50", 9, "TG50", "1234"},
      {u"TG50 12345", true, 1, "TG50", 9, "G50 ", "2345"},
      {u"MX-41 12", true, 5, "MX-41", 10, "MX-4", "1 12"},
      // Shorter than a serial part: whatever there is, never beyond the name.
      {u"AB", false, -1, "", 8, "AB", "AB"},
      {u"", false, -1, "", 8, "", ""},
      // The parts become 8-bit code page 1251 text.
      {u"TG50 АБВГ-ДЕЖЗ", true, 1, "TG50", 9, "\xC0\xC1\xC2\xC3", "\xC4\xC5\xC6\xC7"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    // In every case, listed is true exactly when the model index is not -1.
    EXPECT_EQ(filterNames(c.name), c.listed);
    const DecryptedDevice device = DeviceDecrypt(c.name);
    // "XTG50Y" shows the word is found anywhere in the name. "TG50/1 ..." gives row 0 rather than
    // row 1, so the longer word must come first.
    EXPECT_EQ(device.DeviceModel, c.model);
    EXPECT_EQ(device.Identity.Model, c.display);
    EXPECT_EQ(device.Picture, c.picture);
    // Part 2 is the last four characters, and part 1 the four starting nine from the end, clamped
    // to the start. For example, "TG50 12345" gives "G50 " and "2345".
    EXPECT_EQ(device.Identity.Serial1, c.serial1);
    EXPECT_EQ(device.Identity.Serial2, c.serial2);
  }
}

TEST(DeviceIdentity, PictureAndDecodingFollowTheDisplayName) {
  const struct {
    std::string_view display;
    int picture;
  } cases[] = {
      {"TG50-1", kPictureEarthTester},
      {"TG50", kPictureEarthTester},
      {"MX-41", kPictureInsulationTester},
      {"LQR-700", kPictureNone},
      {"DVK-800PRO", kPictureNone},
      {"DVK-800", kPictureNone},
      {"", kPictureNone},
      {"tg50", kPictureNone},
      {"TG50 ", kPictureNone},
      {"TG50/1", kPictureNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PictureForModel(c.display), c.picture) << c.display;
    // IsDecodedModel holds exactly for the display names that have a picture, so changing one
    // means changing the other.
    EXPECT_EQ(IsDecodedModel(c.display), c.picture != kPictureNone) << c.display;
  }
}

}  // namespace
}  // namespace vandrel
