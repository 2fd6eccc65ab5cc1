#include "tests/files/FileFolder.h"

namespace vandrel {

// Windows keeps no FIFOs or devices among its files.
std::vector<fs::path> SpecialFiles(const fs::path&) { return {}; }

}  // namespace vandrel
