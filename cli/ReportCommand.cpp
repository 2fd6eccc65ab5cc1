// report: the device report, or the report of one object, of a data file, written to a workbook
// file without opening it; the path written goes to stdout.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Commands.h"
#include "data/State.h"
#include "files/DataFile.h"
#include "reports/Report.h"
#include "reports/WorkbookServer.h"

namespace vandrel::cli {

namespace {

// Messages go to the terminal; the command fails if any was shown.
class TerminalDialogs final : public MessageOnlyDialogs {
 public:
  int shown = 0;
  Answer Message(std::string_view title, std::string_view text, MessageIcon,
                 MessageButtons) override {
    ++shown;
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    return Answer::Ok;
  }
};

}  // namespace

int RunReport(const std::string& dataPath, std::optional<int> object,
              const std::string& outputPath) {
  std::string error;
  const auto text = ReadWholeFile(dataPath, error);
  if (!text) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitIoError;
  }
  State state;
  ApplyDataFile(*text, state.Store, state.Identity);
  if (object) state.Grid.SelectedObject = *object;

  TerminalDialogs dialogs;
  std::error_code ec;
  const std::filesystem::path out = std::filesystem::absolute(outputPath, ec);
  // The spreadsheet is not shown: the file is the result.
  const reports::ReportSetup setup{dialogs, reports::InProcessSpreadsheet({}),           {}, {},
                                   {},      ec ? std::filesystem::path(outputPath) : out};
  const reports::ReportOutcome made =
      reports::MakeReportWithOutcome(state, setup, !object.has_value());
  if (!made.shown || made.saved.empty() || dialogs.shown > 0) {
    std::fprintf(stderr, "no report was written to %s\n", outputPath.c_str());
    return kExitIoError;
  }
  std::printf("%s\n", made.saved.c_str());
  return kExitOk;
}

}  // namespace vandrel::cli
