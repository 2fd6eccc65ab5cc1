// report: the device report, or the report of one object, of a data file, written to a workbook
// file without opening it; the path written goes to stdout.
#include <unistd.h>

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
  const std::filesystem::path absolute = std::filesystem::absolute(outputPath, ec);
  const std::filesystem::path out = ec ? std::filesystem::path(outputPath) : absolute;
  // The report is made in a temporary file beside the output and renamed over it only once every
  // step has succeeded, so a report that fails half-way never replaces an existing file.
  const std::filesystem::path temporary =
      out.parent_path() /
      ("." + out.filename().string() + "." + std::to_string(::getpid()) + ".tmp.xlsx");
  // The spreadsheet is not shown: the file is the result.
  const reports::ReportSetup setup{dialogs,  reports::InProcessSpreadsheet({}), {}, {}, {},
                                   temporary};
  const reports::ReportOutcome made =
      reports::MakeReportWithOutcome(state, setup, !object.has_value());
  if (!made.shown || made.saved.empty() || dialogs.shown > 0 || !std::filesystem::exists(temporary, ec)) {
    std::filesystem::remove(temporary, ec);
    std::fprintf(stderr, "Отчёт не записан: файл «%s» не изменён.\n", outputPath.c_str());
    return kExitIoError;
  }
  std::filesystem::rename(temporary, out, ec);
  if (ec) {
    std::fprintf(stderr, "Не удалось записать отчёт в файл «%s»: %s\n", outputPath.c_str(),
                 ec.message().c_str());
    std::filesystem::remove(temporary, ec);
    return kExitIoError;
  }
  // The one line of a successful report: where it was written.
  std::printf("%s\n", out.string().c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitIoError;
}

}  // namespace vandrel::cli
