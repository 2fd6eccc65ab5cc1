// decode: the result texts of a data file, one line per named or used cell.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"

namespace vandrel::cli {
namespace {

// A field of the TAB-separated output: a TAB, CR or LF in a name would break its line's five
// fields, so each is printed as a blank.
std::string Field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return Cp1251ToUtf8(text);
}

}  // namespace

int RunDecode(const std::string& path) {
  std::string error;
  const auto text = ReadWholeFile(filecalls::PathFromText(path), error);
  if (!text) {
    PrintErr("%s\n", error.c_str());
    return kExitIoError;
  }
  State state;
  ApplyDataFile(*text, state.Store, state.Identity);

  const auto& store = state.Store;
  std::string out;
  for (int object = 1; object <= kObjectCount; ++object) {
    const std::string objectName = Field(store.ObjectName(object));
    for (int cell = 1; cell <= kCellCount; ++cell) {
      const std::string& name = store.CellName(object, cell);
      const std::string& record = store.CellRecord(object, cell);
      if (name.empty() && record.empty()) continue;
      out += std::to_string(object) + '\t' + std::to_string(cell) + '\t' + objectName + '\t' +
             Field(name) + '\t' + Field(CellResultText(state.Identity.Model, record)) + '\n';
    }
  }
  WriteText(SystemConsole(), Stream::Out, out);
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
