// Windows has no SIGTERM and delivers Ctrl-C on a thread of its own: there the console's default
// handling ends the program, and no stop reaches the event loop.
#include "cli/StopSignals.h"

namespace vandrel::cli {

StopSignals::StopSignals() = default;

StopSignals::~StopSignals() = default;

bool StopSignals::Stopped() { return stopped_; }

void StopSignals::Drain() {}

}  // namespace vandrel::cli
