// The radio of the computer the program runs on: BlueZ on Linux, the Win32 Bluetooth API on
// Windows. Each backend's folder defines the function; the build links the one of the target.
#pragma once

#include <QObject>
#include <memory>

#include "link/BluetoothPlatform.h"

namespace vandrel {

std::unique_ptr<BluetoothPlatform> MakeSystemBluetoothPlatform(QObject* parent = nullptr);

}  // namespace vandrel
