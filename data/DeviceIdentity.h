// Instrument recognition by Bluetooth name, and the identity of the data on screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vandrel {

// Model display name and the two serial-number parts, 8-bit code page 1251 texts.
struct DeviceIdentity {
  std::string Model;
  std::string Serial1;
  std::string Serial2;
  bool operator==(const DeviceIdentity&) const = default;
};

// Picture index of the instrument button: earth tester, insulation tester, or none recognised.
inline constexpr int kPictureNone = 8;
inline constexpr int kPictureEarthTester = 9;
inline constexpr int kPictureInsulationTester = 10;

struct ModelEntry {
  std::u16string_view Word;      // looked for in the Bluetooth name, case-sensitively
  std::string_view DisplayName;  // 8-bit display name
  int Picture;
};

// Searched in this order: the first entry whose word occurs in the name wins, so "TG50/1"
// must come before "TG50" and "DVK800PRO" before "DVK800". Index is the device model number.
inline constexpr std::array<ModelEntry, 6> kModelTable{{
    {u"TG50/1", "TG50-1", kPictureEarthTester},
    {u"TG50", "TG50", kPictureEarthTester},
    {u"LQR700", "LQR-700", kPictureNone},
    {u"DVK800PRO", "DVK-800PRO", kPictureNone},
    {u"DVK800", "DVK-800", kPictureNone},
    {u"MX-41", "MX-41", kPictureInsulationTester},
}};

// True when the Bluetooth name contains one of the model words.
bool filterNames(std::u16string_view bluetoothName);

struct DecryptedDevice {
  int DeviceModel = -1;  // index into kModelTable, -1 when no word matched
  int Picture = kPictureNone;
  DeviceIdentity Identity;
};

// Model from the first matching word; serial part 2 is the last four characters of the name,
// part 1 the four that end five before the end (the first four when the name is shorter than
// nine characters). The parts are copied as they stand.
DecryptedDevice DeviceDecrypt(std::u16string_view bluetoothName);

// Picture for a model display name: earth tester for "TG50-1"/"TG50", insulation tester for
// "MX-41", none otherwise.
int PictureForModel(std::string_view displayName);

// True for the three models whose results are decoded: "TG50-1", "TG50", "MX-41".
bool IsDecodedModel(std::string_view displayName);

}  // namespace vandrel
