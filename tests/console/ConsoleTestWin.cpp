// The Windows console behind the seam, on real handles: a file takes the UTF-8 bytes; a console
// window (when the test runs in one) takes the UTF-16 text.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/ConsoleWin.h"

namespace vandrel::cli {
namespace {

TEST(WindowsConsoleTest, RedirectedToAFileTheTextIsUtf8) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / L"vandrel-console-тест.txt";
  FILE* file = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  {
    WindowsConsole console(handle, handle, file, file);
    EXPECT_FALSE(console.IsWideConsole(Stream::Out));
    EXPECT_TRUE(WriteText(console, Stream::Out, "Прибор не отвечает.\n"));
  }
  std::fclose(file);
  std::ifstream in(path, std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), {}};
  in.close();
  std::filesystem::remove(path);
  EXPECT_EQ(written, "Прибор не отвечает.\n");
}

TEST(WindowsConsoleTest, AConsoleWindowTakesUtf16) {
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleMode(screen, &mode)) {
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    GTEST_SKIP() << "no console window";
  }
  WindowsConsole console(screen, screen, stdout, stdout);
  EXPECT_TRUE(console.IsWideConsole(Stream::Err));
  EXPECT_TRUE(WriteText(console, Stream::Err, "Сопряжение отклонено.\n"));
  CloseHandle(screen);
}

}  // namespace
}  // namespace vandrel::cli
