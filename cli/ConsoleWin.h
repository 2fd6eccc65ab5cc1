// The Windows console behind the Console seam, over the handles and C streams it is given (the
// program's standard ones; a test's own).
#pragma once

#include <cstdio>

#include "cli/Console.h"

namespace vandrel::cli {

class WindowsConsole final : public Console {
 public:
  // out and err are Win32 HANDLEs.
  WindowsConsole(void* out, void* err, FILE* outFile, FILE* errFile);
  bool IsWideConsole(Stream stream) override;
  bool WriteWide(Stream stream, std::u16string_view text) override;
  bool WriteBytes(Stream stream, std::string_view bytes) override;

 private:
  void* Handle(Stream stream) const;
  FILE* File(Stream stream) const;

  void* out_;
  void* err_;
  FILE* outFile_;
  FILE* errFile_;
};

}  // namespace vandrel::cli
