// SIGINT and SIGTERM as an event of the Qt event loop: the handler only writes a byte into a
// socket pair (async-signal-safe); a socket notifier turns it into a call on the loop's thread.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vandrel::cli {

class StopSignals {
 public:
  // Installs the handlers; the previous ones come back when the object is destroyed. Needs a
  // QCoreApplication. At most one object may exist at a time.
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
