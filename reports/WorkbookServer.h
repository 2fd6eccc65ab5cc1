// The in-process spreadsheet application behind the automation seam: an object model that answers
// the members the reports use (application, workbooks, worksheets, ranges, borders, font,
// interior) and, at SaveAs, writes the workbook as an Office Open XML file with libxlsxwriter.
// Members it does not know and values it does not accept fail with AutomationError, the way a
// real server refuses them.
#pragma once

#include <filesystem>
#include <functional>

#include "reports/Automation.h"

namespace vandrel::reports {

// Opens a saved workbook with the desktop's spreadsheet program; false when that failed.
using FileOpener = std::function<bool(const std::filesystem::path&)>;

struct SpreadsheetOptions {
  // Called for every saved workbook when the application is made visible. Empty: opens nothing.
  FileOpener open;
  // Moves the finished temporary file over the target (POSIX rename semantics). Tests replace it
  // to play a disk that refuses the save.
  std::function<int(const char* from, const char* to)> rename;
};

// The factory to hand to ExServer: makes a fresh application for "Excel.Application" (the name is
// compared without regard to case) and refuses every other name.
AutomationFactory InProcessSpreadsheet(SpreadsheetOptions options);

// The standard 56-colour palette of the spreadsheet's colour indexes, as 0xRRGGBB; index 1..56.
unsigned PaletteColor(int colorIndex);

}  // namespace vandrel::reports
