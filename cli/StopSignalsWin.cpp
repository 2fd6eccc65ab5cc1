#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <cstdlib>

#include "cli/Commands.h"
#include "cli/StopSignals.h"

namespace vandrel::cli {
namespace {

// Ctrl+C and Ctrl+Break in the console. The handler runs on a thread of its own that the system
// makes: while a StopSignals object exists it only sets the flag and queues the call on the event
// loop's thread; otherwise it ends the program with the exit code of a stop.
std::atomic<bool> stopArrived{false};
std::atomic<bool> taken{false};
std::function<void()> deliver;  // used on the event loop's thread only

BOOL WINAPI OnConsoleStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!taken) std::_Exit(kExitStopped);
  stopArrived = true;
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [] {
          if (deliver) deliver();
        },
        Qt::QueuedConnection);
  return TRUE;
}

}  // namespace

void InstallStopHandling() { SetConsoleCtrlHandler(OnConsoleStop, TRUE); }

StopSignals::StopSignals() {
  stopArrived = false;
  deliver = [this] {
    Drain();
    if (handler_) handler_();
  };
  taken = true;
}

StopSignals::~StopSignals() {
  taken = false;
  deliver = nullptr;
}

bool StopSignals::Stopped() {
  Drain();
  return stopped_;
}

void StopSignals::Drain() {
  if (stopArrived.exchange(false)) stopped_ = true;
}

}  // namespace vandrel::cli
