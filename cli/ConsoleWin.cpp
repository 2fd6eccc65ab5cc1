// A console window takes UTF-16 through WriteConsoleW; a redirected stream (a file, a pipe) gets
// the UTF-8 bytes through the C library, as on every other system.
#include <windows.h>

#include <cstdio>

#include "cli/Console.h"
#include "cli/ConsoleWin.h"

namespace vandrel::cli {

WindowsConsole::WindowsConsole(void* out, void* err, FILE* outFile, FILE* errFile)
    : out_(out), err_(err), outFile_(outFile), errFile_(errFile) {}

bool WindowsConsole::IsWideConsole(Stream stream) {
  DWORD mode = 0;
  return GetConsoleMode(Handle(stream), &mode) != 0;
}

bool WindowsConsole::WriteWide(Stream stream, std::u16string_view text) {
  // What went to the C stream before must come out first.
  std::fflush(File(stream));
  const auto* next = reinterpret_cast<const wchar_t*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    // WriteConsoleW takes at most a few kilobytes at once on older systems.
    const DWORD chunk = static_cast<DWORD>(left < 8192 ? left : 8192);
    DWORD written = 0;
    if (!WriteConsoleW(Handle(stream), next, chunk, &written, nullptr) || written == 0)
      return false;
    next += written;
    left -= written;
  }
  return true;
}

bool WindowsConsole::WriteBytes(Stream stream, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), File(stream)) == bytes.size();
}

void* WindowsConsole::Handle(Stream stream) const { return stream == Stream::Out ? out_ : err_; }
FILE* WindowsConsole::File(Stream stream) const {
  return stream == Stream::Out ? outFile_ : errFile_;
}

Console& SystemConsole() {
  static WindowsConsole console(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE),
                                stdout, stderr);
  return console;
}

}  // namespace vandrel::cli
