/*
 * Makes the system Bluetooth platform by delegating to MakeWinPlatform with parent.
 */
#include "link/SystemPlatform.h"

#include "link/win/WinPlatform.h"

namespace vandrel {

std::unique_ptr<BluetoothPlatform> MakeSystemBluetoothPlatform(QObject* parent) {
  return MakeWinPlatform(parent);
}

}  // namespace vandrel
