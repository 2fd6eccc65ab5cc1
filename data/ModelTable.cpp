/*
 * Linear searches of kModelTable: one by substring of a Bluetooth name, where table order decides
 * between matches, and one by exact display name.
 */
#include "data/ModelTable.h"

#include <cstddef>

namespace vandrel {

int FindModelByBluetoothName(std::u16string_view bluetoothName) {
  for (size_t i = 0; i < kModelTable.size(); ++i) {
    if (bluetoothName.find(kModelTable[i].Word) != std::u16string_view::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

const ModelEntry* FindModelByDisplayName(std::string_view displayName) {
  for (const ModelEntry& entry : kModelTable) {
    if (entry.DisplayName == displayName) return &entry;
  }
  return nullptr;
}

}  // namespace vandrel
