// Stopping by a signal (SIGINT, SIGTERM, SIGHUP; Ctrl+C and Ctrl+Break in a Windows console).
// InstallStopHandling, called first thing in main, makes every such stop end the program with exit
// code 130. While a command runs an event loop it holds a StopSignals object, which turns the
// signal into an event of the loop instead (the handler only writes a byte into a socket pair,
// which is async-signal-safe; a socket notifier turns it into a call on the loop's thread), so
// that the command can end its operation properly and then return 130 itself.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vandrel::cli {

// From here on a stop signal ends the program at once with exit code 130, unless a StopSignals
// object takes it. A signal the parent set to be ignored (nohup, a background job) stays ignored;
// one the parent blocked is unblocked, so that a signal sent while the program was starting is
// taken now.
void InstallStopHandling();

class StopSignals {
 public:
  // Takes the stop signals until it is destroyed. Needs a QCoreApplication and
  // InstallStopHandling. At most one object may exist at a time.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Called on the event loop's thread when a stop signal arrives (once per signal).
  void OnStop(std::function<void()> handler) { handler_ = std::move(handler); }
  // True once a stop signal has arrived, also one not yet seen by the event loop.
  bool Stopped();

 private:
  void Drain();

  int fds_[2] = {-1, -1};
  bool stopped_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> handler_;
};

}  // namespace vandrel::cli
