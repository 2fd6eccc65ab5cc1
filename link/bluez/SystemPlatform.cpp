/*
 * Builds the program's Bluetooth platform on Linux as the BlueZ backend.
 */
#include "link/SystemPlatform.h"

#include "link/bluez/BluezPlatform.h"

namespace vandrel {

std::unique_ptr<BluetoothPlatform> MakeSystemBluetoothPlatform(QObject* parent) {
  return MakeBluezPlatform(parent);
}

}  // namespace vandrel
