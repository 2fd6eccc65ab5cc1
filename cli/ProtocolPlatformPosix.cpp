#include <QByteArray>
#include <QtGlobal>

#include "cli/ProtocolCommand.h"

namespace vandrel::cli {

// Without a display server the platform plugin would not load; fonts and pages need none.
void ChooseHeadlessPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
}

}  // namespace vandrel::cli
