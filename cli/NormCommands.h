// vandrel-cli check and norms: each result of a data file judged against its norm, and a norm set
// printed in its own file format.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace vandrel::cli {

// Exit code of check when some result does not meet its norm.
inline constexpr int kExitNormFailed = 1;

class NormCommands {
 public:
  explicit NormCommands(CLI::App& app);
  NormCommands(const NormCommands&) = delete;
  NormCommands& operator=(const NormCommands&) = delete;
  ~NormCommands();

  // True when the command line chose "check" or "norms".
  bool Chosen() const;
  // Runs the chosen command; the exit code.
  int Run();

 private:
  struct Options;
  std::unique_ptr<Options> options_;
};

}  // namespace vandrel::cli
