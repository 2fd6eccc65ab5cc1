// Every stop by a signal ends vandrel-cli with exit code 130, however early it comes: also in the
// first milliseconds of a read, and for the emulator serving TCP or a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "tests/cli/CliRig.h"

namespace vandrel {
namespace {

// The program is started with the stop signals blocked, as if it were still loading: a signal
// sent before its main() has run then waits for it instead of killing a process that is not yet
// the program, and main must take it as soon as it runs.
void StartBlocked(QProcess& process, const QStringList& args) {
  process.setChildProcessModifier([] {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
  });
  process.start(kCli, args);
  ASSERT_TRUE(process.waitForStarted());
}

TEST(StopSignals, EarlySignalsStopAReadWithExitCode130) {
  ServedEmulator emulator({"--model", "TG50", "--fill", "full"});
  ASSERT_FALSE(emulator.Port().isEmpty());
  QTemporaryDir dir;
  const QString out = dir.filePath("read.csv");
  for (int delayMs = 0; delayMs <= 20; ++delayMs) {
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(delayMs) +
                   " ms");
      QProcess read;
      StartBlocked(read, {"read", "--port", emulator.Port(), "--device-name", "TG50 0001-0002",
                          "--no-archive", "-o", out});
      QThread::msleep(static_cast<unsigned long>(delayMs));
      ASSERT_EQ(::kill(static_cast<pid_t>(read.processId()), signal), 0);
      // No time limit of the test's own: a stopped program ends, however busy the machine is.
      ASSERT_TRUE(read.waitForFinished(-1));
      EXPECT_EQ(read.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(read.exitCode(), 130) << read.readAllStandardError().toStdString();
      // A whole read takes far longer than these few milliseconds: nothing was written.
      EXPECT_FALSE(QFile::exists(out));
    }
  }
}

TEST(StopSignals, TheEmulatorStopsWithExitCode130WhereverItServes) {
  const QStringList serving[] = {
      {"emulate", "--listen", "127.0.0.1:0"},
      {"emulate"},
  };
  for (const QStringList& args : serving) {
    for (const int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(args.join(' ').toStdString() + ", signal " + std::to_string(signal));
      QProcess emulator;
      StartBlocked(emulator, args);
      // Serving: the address or the terminal is printed.
      ASSERT_TRUE(emulator.waitForReadyRead(-1));
      ASSERT_EQ(::kill(static_cast<pid_t>(emulator.processId()), signal), 0);
      // A guard against a program that ignored the signal, not a limit on how fast it stops.
      if (!emulator.waitForFinished(60000)) emulator.kill();
      EXPECT_EQ(emulator.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(emulator.exitCode(), 130);
    }
  }
}

}  // namespace
}  // namespace vandrel
