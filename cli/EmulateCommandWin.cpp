// Windows has no pseudo-terminals to serve the emulated instrument on.
#include <cstdio>

#include "cli/Commands.h"

namespace vandrel::cli {

int RunEmulate(const EmulatorCliOptions&) {
  std::fprintf(stderr,
               "Эмулятор прибора на псевдотерминале в Windows недоступен: используйте --listen "
               "АДРЕС:ПОРТ\n");
  return kExitIoError;
}

}  // namespace vandrel::cli
