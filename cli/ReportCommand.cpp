// report: the device report, or the report of one object, of a data file, written to a workbook
// file without opening it; the path written goes to stdout.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Commands.h"
#include "cli/Console.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "files/FileCalls.h"
#include "files/Status.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"

namespace vandrel::cli {

namespace {

// Messages go to the terminal.
class TerminalDialogs final : public MessageOnlyDialogs {
 public:
  Answer Message(std::string_view title, std::string_view text, MessageIcon,
                 MessageButtons) override {
    PrintErr("%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
             static_cast<int>(text.size()), text.data());
    return Answer::Ok;
  }
};

}  // namespace

int RunReport(const std::string& dataPath, std::optional<int> object,
              const std::string& outputPath) {
  std::string error;
  const auto text = ReadWholeFile(filecalls::PathFromText(dataPath), error);
  if (!text) {
    PrintErr("%s\n", error.c_str());
    return kExitIoError;
  }
  State state;
  ApplyDataFile(*text, state.Store, state.Identity);
  if (object) state.Grid.SelectedObject = *object;

  TerminalDialogs dialogs;
  std::error_code ec;
  const std::filesystem::path given = filecalls::PathFromText(outputPath);
  const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  const std::filesystem::path out = ec ? given : absolute;
  // The spreadsheet is not shown: the file is the result. The file writer replaces the output
  // only with a complete report, and only a report whose every step succeeded is saved.
  reports::ReportSetup setup{dialogs, reports::InProcessSpreadsheet({}), {}, {}, {}, out};
  setup.completeOnly = true;
  const Result<std::filesystem::path> made = reports::MakeReport(state, setup, !object.has_value());
  if (!made) {
    const Status& status = made.status();
    // The file writer's own message says why (read-only, in use, no space ...).
    if (status.code() != StatusCode::kGaveUp) PrintErr("%s\n", status.message().c_str());
    PrintErr("Отчёт не записан: файл «%s» не изменён.\n", outputPath.c_str());
    return kExitIoError;
  }
  // The one line of a successful report: where it was written.
  PrintOut("%s\n", filecalls::PathText(*made).c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
