#include <cstdlib>

#include "archive/Archive.h"

namespace vandrel {

// Wide names: a user name with Cyrillic letters would not survive the ANSI code page.
std::filesystem::path DefaultArchivePath() {
  const wchar_t* chosen = _wgetenv(L"VANDREL_ARCHIVE");
  if (chosen != nullptr && *chosen != L'\0') return chosen;
  const wchar_t* data = _wgetenv(L"LOCALAPPDATA");
  if (data == nullptr || *data == L'\0') data = _wgetenv(L"APPDATA");
  if (data == nullptr || *data == L'\0') return {};
  return std::filesystem::path(data) / L"Vandrel" / L"archive.sqlite";
}

}  // namespace vandrel
