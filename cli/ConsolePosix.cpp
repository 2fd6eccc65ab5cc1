// Terminals, files and pipes all take UTF-8 bytes here.
#include <cstdio>

#include "cli/Console.h"

namespace vandrel::cli {
namespace {

class PosixConsole final : public Console {
 public:
  bool IsWideConsole(Stream) override { return false; }
  bool WriteWide(Stream, std::u16string_view) override { return false; }
  bool WriteBytes(Stream stream, std::string_view bytes) override {
    FILE* file = stream == Stream::Out ? stdout : stderr;
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
};

}  // namespace

Console& SystemConsole() {
  static PosixConsole console;
  return console;
}

}  // namespace vandrel::cli
