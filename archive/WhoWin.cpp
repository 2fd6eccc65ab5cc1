/*
 * Returns the computer's and the user's names on Windows as UTF-8, converted from the
 * wide-character system calls; each is an empty string when its call fails.
 */
#include <windows.h>

#include <array>

#include "archive/SqliteSync.h"

namespace vandrel::sqlite {
namespace {
std::string Utf8(const wchar_t* text) {
  // With length -1 the size counts the terminating zero, so 1 means an empty name and 0 a failed
  // conversion.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  // Drops the terminator counted in size.
  out.resize(static_cast<size_t>(size - 1));
  return out;
}
}  // namespace

std::string ComputerName() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  // Passed in as the buffer's capacity in characters.
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetComputerNameW(name.data(), &size)) return {};
  return Utf8(name.data());
}

std::string UserName() {
  std::array<wchar_t, 257> name{};
  DWORD size = static_cast<DWORD>(name.size());
  if (!GetUserNameW(name.data(), &size)) return {};
  return Utf8(name.data());
}

}  // namespace vandrel::sqlite
