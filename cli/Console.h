// The command-line tool's texts on their way out. Texts are UTF-8 inside the program; a Windows
// console window shows only what is handed to it as UTF-16 (WriteConsoleW): UTF-8 bytes written to
// it come out as "Ð¡Ð¾Ð¿…" in every code page. A file or a pipe gets the UTF-8 bytes, on every
// system. Console is the seam between the two: the system's streams in the program, a fake in the
// tests.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace vandrel::cli {

enum class Stream { Out, Err };

class Console {
 public:
  virtual ~Console() = default;
  // True when the stream is a console window that takes UTF-16 text (never outside Windows).
  virtual bool IsWideConsole(Stream stream) = 0;
  virtual bool WriteWide(Stream stream, std::u16string_view text) = 0;
  virtual bool WriteBytes(Stream stream, std::string_view bytes) = 0;
};

// The program's standard output and error (ConsolePosix.cpp, ConsoleWin.cpp); stateless.
Console& SystemConsole();

// UTF-16 of UTF-8 text; a byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf16(std::string_view utf8);

// Writes UTF-8 text to the stream: as UTF-16 to a console window, as the bytes elsewhere.
bool WriteText(Console& console, Stream stream, std::string_view utf8);

// printf-style text (numbers in the "C" locale the programs keep) to the system's streams.
#if defined(__GNUC__)
#define VANDREL_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define VANDREL_PRINTF_LIKE
#endif
void PrintOut(const char* format, ...) VANDREL_PRINTF_LIKE;
void PrintErr(const char* format, ...) VANDREL_PRINTF_LIKE;
#undef VANDREL_PRINTF_LIKE

}  // namespace vandrel::cli
