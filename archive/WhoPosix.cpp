/*
 * Returns the computer's host name and the user's login name on POSIX systems, each an empty
 * string when it cannot be found.
 */
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "archive/SqliteSync.h"

namespace vandrel::sqlite {

std::string ComputerName() {
  std::array<char, 256> name{};
  // Passing one byte less than the zeroed buffer keeps a truncated name terminated.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

std::string UserName() {
  // A non-empty USER wins over the password entry for the process's user id.
  if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return {};
}

}  // namespace vandrel::sqlite
