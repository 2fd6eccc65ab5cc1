#include "cli/StopSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vandrel::cli {
namespace {

// A signal handler can reach nothing but globals: the write end of the one StopSignals' pair.
int stopWriteFd = -1;
struct sigaction previousInt {};
struct sigaction previousTerm {};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (stopWriteFd >= 0) (void)::write(stopWriteFd, &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
  stopWriteFd = fds_[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &previousInt);
  ::sigaction(SIGTERM, &action, &previousTerm);
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    Drain();
    if (handler_) handler_();
  });
}

StopSignals::~StopSignals() {
  if (fds_[0] < 0) return;
  ::sigaction(SIGINT, &previousInt, nullptr);
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  stopWriteFd = -1;
  notifier_.reset();
  ::close(fds_[0]);
  ::close(fds_[1]);
}

bool StopSignals::Stopped() {
  Drain();
  return stopped_;
}

void StopSignals::Drain() {
  if (fds_[0] < 0) return;
  char bytes[16];
  while (::read(fds_[0], bytes, sizeof bytes) > 0) stopped_ = true;
}

}  // namespace vandrel::cli
