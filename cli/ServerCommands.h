// vandrel-cli archive init-server and archive sync: the laboratory's shared archive on a
// PostgreSQL server.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace vandrel::cli {

// The settings key that holds the server's connection string (the window's settings dialog
// writes it; no password is ever stored there).
inline constexpr const char* kServerSettingsKey = "archive/server";

class ServerCommands {
 public:
  // Adds init-server and sync to the archive command.
  explicit ServerCommands(CLI::App* archive);
  bool Chosen() const;
  int Run();

 private:
  int InitServer();
  int Sync();

  CLI::App* initServer_ = nullptr;
  CLI::App* sync_ = nullptr;
  std::string server_;
  std::string archive_;
};

}  // namespace vandrel::cli
