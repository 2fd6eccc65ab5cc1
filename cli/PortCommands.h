// What the commands that talk to an instrument share.
#pragma once

#include <string>

#include "data/State.h"

namespace vandrel::cli {

// Sets the identity from the instrument's Bluetooth name (UTF-8); false (with a message on
// stderr) when the name is not one of the product line's.
bool IdentityFromName(const std::string& deviceName, State& state);

}  // namespace vandrel::cli
