// The Bluetooth radio of a Windows computer, over the Win32 Bluetooth API.
#pragma once

#include <QObject>
#include <memory>

#include "link/BluetoothPlatform.h"

namespace vandrel {

std::unique_ptr<BluetoothPlatform> MakeWinPlatform(QObject* parent = nullptr);

}  // namespace vandrel
