#include <cstdlib>

#include "archive/Archive.h"

namespace vandrel {

std::filesystem::path DefaultArchivePath() {
  const char* chosen = std::getenv("VANDREL_ARCHIVE");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  const char* data = std::getenv("XDG_DATA_HOME");
  // An XDG path must be absolute; a relative one is ignored as the XDG rules say.
  if (data != nullptr && *data == '/')
    return std::filesystem::path(data) / "Vandrel" / "archive.sqlite";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::filesystem::path(home) / ".local" / "share" / "Vandrel" / "archive.sqlite";
}

}  // namespace vandrel
