// Instrument recognition by Bluetooth name, and the identity of the data on screen.
#pragma once

#include <string>
#include <string_view>

#include "data/ModelTable.h"

namespace vandrel {

// Model display name and the two serial-number parts, 8-bit code page 1251 texts.
struct DeviceIdentity {
  std::string Model;
  std::string Serial1;
  std::string Serial2;
  bool operator==(const DeviceIdentity&) const = default;
};

// True when the Bluetooth name contains one of the model words.
bool filterNames(std::u16string_view bluetoothName);

struct DecryptedDevice {
  int DeviceModel = -1;  // index into kModelTable, -1 when no word matched
  int Picture = kPictureNone;
  DeviceIdentity Identity;
};

// Parses a Bluetooth name (nothing is decrypted): model from the first matching word; serial part 2
// is the last four characters of the name, part 1 the four that end five before the end (the first
// four when the name is shorter than nine characters). The parts are copied as they stand.
DecryptedDevice DeviceDecrypt(std::u16string_view bluetoothName);

// Picture for a model display name from the model table; none for a name not in it.
int PictureForModel(std::string_view displayName);

// True for the models whose results are decoded (a decoder in the model table).
bool IsDecodedModel(std::string_view displayName);

}  // namespace vandrel
