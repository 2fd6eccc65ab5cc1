// What the commands that talk to an instrument share.
#pragma once

#include <memory>
#include <string>

#include "cli/CliView.h"
#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "data/State.h"
#include "link/ChunkTrace.h"

namespace vandrel::cli {

// Sets the identity from the instrument's Bluetooth name (UTF-8); false (with a message on
// stderr) when the name is not one of the product line's.
bool IdentityFromName(const std::string& deviceName, State& state);

// The trace file of --trace, opened; nothing when none was asked for. False (with a message on
// stderr) when it cannot be written.
bool OpenTrace(const PortOptions& options, std::unique_ptr<ChunkTrace>& trace);

// Runs the operation set in state.Op with the instrument at options.bluetooth: pairs with the
// PIN when needed and connects as the window does. The identity comes from --device-name, else
// from the name BlueZ reports, else from the remembered instrument. Returns the exit code; a
// connection that does not come up is kExitIoError after the window's message on stderr.
// deviceName receives the Bluetooth name the identity was taken from.
int RunOverBluetooth(const PortOptions& options, State& state, CliView& view, StopSignals& stop,
                     std::string& deviceName);

}  // namespace vandrel::cli
