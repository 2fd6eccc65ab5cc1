// Windows has no pseudo-terminals to serve the emulated instrument on.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Console.h"

namespace vandrel::cli {

const bool kPseudoTerminals = false;

int RunEmulate(const EmulatorCliOptions&) {
  PrintErr(
      "Эмулятор прибора на псевдотерминале в Windows недоступен: используйте --listen "
      "АДРЕС:ПОРТ\n");
  return kExitIoError;
}

}  // namespace vandrel::cli
