// vandrel-cli archive list|add|export|trend|remove, and the archiving of every read.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/State.h"

namespace vandrel::cli {

// Exit code of an archive command given a read that is not in the archive.
inline constexpr int kExitNoSuchRead = 3;

// Which archive a command uses: --archive PATH, else $VANDREL_ARCHIVE, else the user's data
// folder.
struct ArchiveChoice {
  std::string path;       // UTF-8; empty for the default
  bool disabled = false;  // --no-archive (read)
};

// Seconds since 1970 UTC of an ISO 8601 time: YYYY-MM-DD, optionally THH:MM[:SS], then Z, an
// offset +HH:MM / -HH:MM, or nothing (UTC). Nothing for any other text or an impossible date.
std::optional<int64_t> ParseIsoTime(std::string_view text);

// Adds --archive and --no-archive to the read command.
void AddReadArchiveOptions(CLI::App* read, ArchiveChoice& choice);

// Keeps a read that has ended in the archive and says "Чтение записано в архив под номером N" on
// stderr. Never fails the read: a failure is one warning on stderr. A read that was broken off
// before anything arrived is not kept. bluetoothName and bluetoothAddress: UTF-8, either may be
// empty.
void ArchiveRead(const ArchiveChoice& choice, const State& state, bool complete,
                 const std::string& bluetoothName, const std::string& bluetoothAddress);

// The archive subcommand with its own subcommands.
class ArchiveCommand {
 public:
  explicit ArchiveCommand(CLI::App& app);
  ArchiveCommand(const ArchiveCommand&) = delete;
  ArchiveCommand& operator=(const ArchiveCommand&) = delete;
  ~ArchiveCommand();

  // True when the command line chose "archive".
  bool Chosen() const;
  // Runs the chosen subcommand; the exit code.
  int Run();

 private:
  struct Options;
  std::unique_ptr<Options> options_;
};

}  // namespace vandrel::cli
