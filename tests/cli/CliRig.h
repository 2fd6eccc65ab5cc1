// Runs vandrel-cli as a separate process, and the emulator it talks to.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vandrel {

// Path to the command-line tool, built from the VANDREL_BINARY_DIR macro set at compile time.
// RunCli and ServedEmulator both start this binary.
inline const QString kCli = QStringLiteral(VANDREL_BINARY_DIR "/cli/vandrel-cli");

// Outcome of one run. exitCode keeps -1 unless the process finished normally.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the tool and waits up to timeoutMs, 60 seconds by default.
inline CliRun RunCli(const QStringList& args, int timeoutMs = 60000) {
  QProcess process;
  process.start(kCli, args);
  // A timeout only fails the expectation, naming the arguments. The run then goes on and returns
  // whatever output is available.
  EXPECT_TRUE(process.waitForFinished(timeoutMs)) << args.join(' ').toStdString();
  // A crash or kill reports -1 instead of the exit code Qt gives for an abnormal end, so tests
  // expecting 0, 1, 2 or 130 fail plainly.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

// An emulator process serving one pseudo-terminal for the length of a test.
class ServedEmulator {
 public:
  // Starts "emulate" with the given arguments and takes the first line it prints, trimmed, as the
  // port path. If nothing is printed within 10 seconds, port_ stays empty, which tests check
  // through Port().isEmpty().
  explicit ServedEmulator(const QStringList& args) {
    process_.start(kCli, QStringList{"emulate"} + args);
    if (process_.waitForReadyRead(10000)) port_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~ServedEmulator() {
    process_.terminate();
    // Kills the emulator if it has not ended 5 seconds after terminate(), so no emulator outlives
    // its test.
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  const QString& Port() const { return port_; }

 private:
  QProcess process_;
  QString port_;
};

// Binary mode keeps CR LF pairs byte for byte. A file that cannot be opened yields an empty
// string.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vandrel
