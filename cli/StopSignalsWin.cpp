#include <windows.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

#include "cli/StopSignals.h"

namespace vandrel::cli {
namespace {

// Ctrl+C and Ctrl+Break in the console. The handler runs on a thread of its own that the system
// makes: it only sets the flag and queues the call on the event loop's thread.
std::atomic<bool> stopArrived{false};
std::function<void()> deliver;

BOOL WINAPI OnConsoleStop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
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

StopSignals::StopSignals() {
  stopArrived = false;
  deliver = [this] {
    Drain();
    if (handler_) handler_();
  };
  SetConsoleCtrlHandler(OnConsoleStop, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleStop, FALSE);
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
