#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "cli/Arguments.h"

namespace vandrel::cli {
namespace {

std::string Utf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

}  // namespace

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) texts_.push_back(Utf8(wide[i]));
  } else {
    // Should the wide command line not match main's, main's arguments are used as they are.
    texts_.assign(argv, argv + argc);
  }
  if (wide != nullptr) LocalFree(wide);
  Point();
}

void Utf8Arguments::Point() {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

}  // namespace vandrel::cli
