// Serves an emulated instrument on a new pseudo-terminal (or an inherited socket) until stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "files/SystemErrors.h"

namespace vandrel::cli {

const bool kPseudoTerminals = true;
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Stops on SIGINT/SIGTERM through a signalfd, so the loop needs no global flag.
int BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  return signalfd(-1, &set, SFD_CLOEXEC);
}

// Serves requests read from fd until a stop signal (exit code 130), or end of file when eofStops
// is set.
int Serve(int fd, bool eofStops, sim::InstrumentEmulator& emulator) {
  Fd stop(BlockStopSignals());
  std::vector<uint8_t> buffer(4096);
  const int latency = emulator.Options().faults.latencyMs;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      std::perror("poll");
      return kExitIoError;
    }
    if (fds[1].revents & POLLIN) return kExitStopped;
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (eofStops) return kExitOk;
      // The pseudo-terminal's other side closed; wait for the next client.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    auto replies = emulator.Receive({buffer.data(), static_cast<size_t>(n)});
    if (!replies.empty() && latency > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(latency));
    for (const auto& chunk : replies) {
      if (!WriteAll(fd, chunk.data(), chunk.size())) {
        if (eofStops) return kExitOk;
        break;
      }
    }
  }
}

}  // namespace

int RunEmulate(const EmulatorCliOptions& options) {
  // A client that goes away is an end of file for the loop, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  sim::InstrumentEmulator emulator(
      options.emulator, sim::MakeMemory(options.emulator.model, options.fill, options.memorySeed));
  if (options.fd >= 0) return Serve(options.fd, /*eofStops=*/true, emulator);

  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) {
    PrintErr("Не удалось создать псевдотерминал: %s\n", errors::ErrnoText(errno).c_str());
    return kExitIoError;
  }
  const char* path = ptsname(master.get());
  // Keeping our own handle on the terminal side stops the master from reporting a hang-up while
  // no client has the port open; raw mode turns off echo and line editing.
  Fd keep(path ? open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1);
  if (keep.get() < 0) {
    PrintErr("Не удалось открыть псевдотерминал: %s\n", errors::ErrnoText(errno).c_str());
    return kExitIoError;
  }
  termios raw{};
  tcgetattr(keep.get(), &raw);
  cfmakeraw(&raw);
  tcsetattr(keep.get(), TCSANOW, &raw);
  PrintOut("%s\n", path);
  std::fflush(stdout);
  return Serve(master.get(), /*eofStops=*/false, emulator);
}

}  // namespace vandrel::cli
