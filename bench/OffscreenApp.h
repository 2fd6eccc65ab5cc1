// A QApplication on the offscreen platform for the window benchmarks. Made and ended within each
// benchmark run: an application left for the program's exit would be torn down after the Qt
// globals it needs.
#pragma once

#include <QApplication>

#include "link/CNumbersAtStart.h"

namespace vandrel::bench {

struct OffscreenApp {
  static bool Offscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }
  bool offscreen = Offscreen();  // before the application is made
  int argc = 1;
  char name[14] = "vandrel_bench";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
};

}  // namespace vandrel::bench
