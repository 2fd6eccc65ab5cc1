#include "tests/files/FileFolder.h"

namespace vandrel {

// Windows keeps no FIFOs or devices among its files.
std::vector<fs::path> NonRegularFiles(const fs::path&) { return {}; }

}  // namespace vandrel
