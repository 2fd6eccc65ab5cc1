// The subcommands of vandrel-cli. Each returns the process exit code.
#pragma once

#include <optional>
#include <string>

#include "sim/InstrumentEmulator.h"

namespace vandrel::cli {

// Exit codes shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitExchangeFailed = 1;  // time-out, dropped link, write error
inline constexpr int kExitIoError = 2;         // port, data file or output file problem

struct PortOptions {
  std::string port;
  std::string deviceName;  // Bluetooth name of the instrument, UTF-8
  std::string tracePath;
};

int RunRead(const PortOptions& options, const std::string& outputPath);
int RunWriteNames(const PortOptions& options, const std::string& namesPath, bool eraseResults);
int RunErase(const PortOptions& options);

struct EmulatorCliOptions {
  sim::EmulatorOptions emulator;
  sim::Fill fill = sim::Fill::Demo;
  uint32_t memorySeed = 1;
  int fd = -1;  // serve on this inherited socket instead of a new pseudo-terminal
};

int RunEmulate(const EmulatorCliOptions& options);
int RunDemo(sim::Model model, bool legacy);
int RunDecode(const std::string& path);
// Writes the device report of a data file, or the report of one object, to outputPath (.xlsx).
int RunReport(const std::string& dataPath, std::optional<int> object,
              const std::string& outputPath);

}  // namespace vandrel::cli
