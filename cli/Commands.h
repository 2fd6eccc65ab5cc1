// The subcommands of vandrel-cli. Each returns the process exit code.
#pragma once

#include <optional>
#include <string>

#include "cli/ArchiveCommands.h"
#include "data/State.h"
#include "sim/InstrumentEmulator.h"

namespace vandrel::cli {

// Exit codes shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitExchangeFailed = 1;  // time-out, dropped link, write error
// A port, file, instrument name or argument that cannot be used (told in Russian on stderr).
inline constexpr int kExitIoError = 2;
inline constexpr int kExitStopped = 130;  // SIGINT or SIGTERM ended the command

// Where the instrument is: a serial port (or tcp://HOST:PORT), or a Bluetooth address that the
// command pairs with and connects to itself.
struct PortOptions {
  std::string port;
  std::string bluetooth;   // XX:XX:XX:XX:XX:XX
  std::string deviceName;  // Bluetooth name of the instrument, UTF-8; optional with bluetooth
  std::string pin;         // with bluetooth: the PIN for this run instead of the settings' one
  std::string tracePath;
};

// keepPartial: a read that ends early or is stopped still writes what it read. Every read that
// ends is kept in the chosen archive as well.
int RunRead(const PortOptions& options, const std::string& outputPath, bool keepPartial,
            const ArchiveChoice& archive);
int RunWriteNames(const PortOptions& options, const std::string& namesPath, bool eraseResults);
int RunErase(const PortOptions& options);

// Searches for `seconds` and prints one TAB-separated line per instrument in range or remembered:
// address, name, model, serial, in-range|remembered|both. Needs a QCoreApplication.
int RunDevices(int seconds);

struct ReplayOptions {
  std::string tracePath;
  std::string outputPath;
  std::string deviceName;  // Bluetooth name of the traced instrument, UTF-8
  OperationKind operation = OperationKind::Read;
};

// Plays a trace back through the exchange; a read writes its data file. Exit 1 with the first
// difference when a command sent differs from the traced one.
int RunReplay(const ReplayOptions& options);

struct EmulatorCliOptions {
  sim::EmulatorOptions emulator;
  sim::Fill fill = sim::Fill::Demo;
  uint32_t memorySeed = 1;
  int fd = -1;         // serve on this inherited socket instead of a new pseudo-terminal
  std::string listen;  // serve as a TCP stream on HOST:PORT instead
};

// Whether this system serves the emulator on a pseudo-terminal or an inherited socket (else only
// on a TCP port, --listen).
extern const bool kPseudoTerminals;
int RunEmulate(const EmulatorCliOptions& options);
// Serves the emulated instrument on options.listen, one connection at a time, until killed.
// Needs a QCoreApplication.
int RunEmulateListen(const EmulatorCliOptions& options);
int RunDemo(sim::Model model, bool legacy);
int RunDecode(const std::string& path);
// Writes the device report of a data file, or the report of one object, to outputPath (.xlsx).
int RunReport(const std::string& dataPath, std::optional<int> object,
              const std::string& outputPath);

}  // namespace vandrel::cli
