#include "cli/ProtocolCommand.h"

namespace vandrel::cli {

// The Windows platform plugin needs no display: nothing to choose.
void ChooseHeadlessPlatform() {}

}  // namespace vandrel::cli
