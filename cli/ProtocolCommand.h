// vandrel-cli protocol: the test protocol of a data file or an archived read, written as PDF,
// ODF text or .docx and recorded in the archive's protocol register.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>

namespace vandrel::cli {

class ProtocolCommand {
 public:
  explicit ProtocolCommand(CLI::App& app);
  ProtocolCommand(const ProtocolCommand&) = delete;
  ProtocolCommand& operator=(const ProtocolCommand&) = delete;
  ~ProtocolCommand();

  bool Chosen() const;
  // Prints the written path; 0 written, 2 for an input that cannot be used (nothing written).
  int Run(int argc, char** argv);

 private:
  struct Options;
  std::unique_ptr<Options> options_;
};

// Lets the document rendering run without a display (the offscreen platform where the system
// needs one chosen).
void ChooseHeadlessPlatform();

}  // namespace vandrel::cli
