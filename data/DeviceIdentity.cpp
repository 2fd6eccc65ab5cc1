#include "data/DeviceIdentity.h"

#include <algorithm>
#include <cstddef>

#include "data/CellResult.h"
#include "data/Cp1251.h"

namespace vandrel {

namespace {

constexpr size_t kSerialPartLength = 4;
// Serial part 2 is the name's last four characters and part 1 the four before the one separating
// character; a name shorter than this has no room for both.
constexpr size_t kBothSerialPartsLength = 2 * kSerialPartLength + 1;

}  // namespace

bool filterNames(std::u16string_view bluetoothName) {
  return FindModelByBluetoothName(bluetoothName) >= 0;
}

DecryptedDevice DeviceDecrypt(std::u16string_view bluetoothName) {
  DecryptedDevice device;
  device.DeviceModel = FindModelByBluetoothName(bluetoothName);
  if (device.DeviceModel >= 0) {
    const ModelEntry& entry = kModelTable[static_cast<size_t>(device.DeviceModel)];
    device.Identity.Model = std::string(entry.DisplayName);
    device.Picture = entry.Picture;
  }

  // Names that passed filterNames have at least four characters; shorter ones (never produced by
  // the search) give whatever characters there are instead of reading outside the name.
  const size_t m = bluetoothName.size();
  const size_t part2Start = m - std::min(m, kSerialPartLength);
  const size_t part1Start = m >= kBothSerialPartsLength ? m - kBothSerialPartsLength : 0;
  device.Identity.Serial1 = Utf16ToCp1251(bluetoothName.substr(part1Start, kSerialPartLength));
  device.Identity.Serial2 = Utf16ToCp1251(bluetoothName.substr(part2Start, kSerialPartLength));
  return device;
}

int PictureForModel(std::string_view displayName) {
  const ModelEntry* entry = FindModelByDisplayName(displayName);
  return entry != nullptr ? entry->Picture : kPictureNone;
}

bool IsDecodedModel(std::string_view displayName) {
  return DecoderForModel(displayName) != ResultDecoder::None;
}

}  // namespace vandrel
