#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "cli/Commands.h"
#include "cli/StopSignals.h"

namespace vandrel::cli {
namespace {

// A signal handler can reach nothing but globals: the write end of the one StopSignals' pair, or
// -1 while none exists.
volatile sig_atomic_t stopWriteFd = -1;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const int fd = stopWriteFd;
  if (fd < 0) {
    static constexpr char kStopped[] = "Остановлено по сигналу.\n";
    (void)::write(STDERR_FILENO, kStopped, sizeof kStopped - 1);
    ::_exit(kExitStopped);
  }
  const char byte = 1;
  (void)::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

void InstallStopHandling() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigset_t taken;
  sigemptyset(&taken);
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
    sigaddset(&taken, signal);
  }
  ::sigprocmask(SIG_UNBLOCK, &taken, nullptr);
}

namespace {

// The handling is installed before the libraries' own initialisation runs, right after the
// system has loaded the program: a stop that comes while the many libraries start is already
// the program's. main() installs it again, which changes nothing.
extern "C" void InstallStopHandlingAtLoad() { InstallStopHandling(); }
[[gnu::used,
  gnu::section(".preinit_array")]] void (*const kInstallAtLoad)() = InstallStopHandlingAtLoad;

}  // namespace

StopSignals::StopSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    Drain();
    if (handler_) handler_();
  });
  stopWriteFd = fds_[1];
}

StopSignals::~StopSignals() {
  if (fds_[0] < 0) return;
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
