// decode: the result texts of a data file, one line per named or used cell.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/State.h"
#include "files/DataFile.h"

namespace vandrel::cli {

int RunDecode(const std::string& path) {
  std::string error;
  const auto text = ReadWholeFile(path, error);
  if (!text) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitIoError;
  }
  State state;
  ApplyDataFile(*text, state.Store, state.Identity);

  const auto& store = state.Store;
  std::string out;
  for (int object = 1; object <= kObjectCount; ++object) {
    const std::string objectName = Cp1251ToUtf8(store.ObjectName(object));
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const std::string& name = store.CellName(object, cell);
      const std::string& record = store.CellRecord(object, cell);
      if (name.empty() && record.empty()) continue;
      out += std::to_string(object) + '\t' + std::to_string(cell) + '\t' + objectName + '\t' +
             Cp1251ToUtf8(name) + '\t' +
             Cp1251ToUtf8(CellResultText(state.Identity.Model, record)) + '\n';
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
