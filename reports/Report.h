// The two spreadsheet reports: the device report (every object with a valid result) and the
// object report (the selected object). A report drives a fresh spreadsheet application through
// ExServer, writes the first worksheet of a new workbook, saves it in the documents folder under
// a generated name without asking, and shows the application with the saved workbook.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "data/Dialogs.h"
#include "data/RecordDecode.h"
#include "data/State.h"
#include "files/Status.h"
#include "reports/Automation.h"
#include "reports/ExServer.h"

namespace vandrel::reports {

struct ReportSetup {
  Dialogs& dialogs;
  // Makes the spreadsheet application; InProcessSpreadsheet(...) in the program.
  AutomationFactory createServer;
  // Where the report is saved; made when it does not exist. An empty folder (none could be
  // determined) leaves the save to fail with its message.
  std::filesystem::path documentsFolder;
  // The current local time, for the file name.
  std::function<std::tm()> localTime;
  // The 100 ms wait after the application is started.
  Waiter wait;
  // When set, the workbook is saved here instead of the documents folder under the generated
  // name (the command-line tool's output file).
  std::filesystem::path outputPath;
  // Saves only a report whose every step succeeded (the command-line tool, whose file is its
  // result); the window saves and shows what it could make.
  bool completeOnly = false;
};

// Makes the device report (wholeDevice) or the report of State::Grid.SelectedObject, and returns
// the file saved. Every failure has been shown to the user already; the Status says what it was:
// kGaveUp when the report stopped before saving (no application, no workbook, a model whose
// results have no layout, or, with completeOnly, any failed step), the file writer's Status when
// the save failed (the application is still shown, as the user expects), and kNotShown when the
// file was saved but cannot be shown (no program opens it): then the user is told
// "Отчет сохранен в файл:\nPATH" and that text is the Status's message.
Result<std::filesystem::path> MakeReport(const State& state, const ReportSetup& setup,
                                         bool wholeDevice);

// The report's file name (UTF-8): "Отчет_" model "_" serial 1 serial 2 "_", for an object report
// "Объект_№" n "_" object name "_", then "h-mm_d-mm-yyyy" of the time and ".xlsx". Characters
// that a file name cannot hold (/ \ : * ? " < > | and control characters) are written as "_".
// A report saved in the documents folder under a name already there (a second report of the same
// instrument within the same minute) is named "NAME (2).xlsx", "NAME (3).xlsx", ... instead.
std::string ReportFileName(const State& state, bool wholeDevice, const std::tm& localTime);

// True when one of the object's cells 1..100 holds a valid result.
bool ObjectHasResults(const MeasurementStore& store, int object);

// The cell writers and the layouts of the report's blocks and rows, over one ExServer. Texts are
// UTF-8; H is kAlignCenter or kAlignLeft, fill a colour index (0, 20 or 40).
class ReportSheet {
 public:
  ReportSheet(ExServer& server, const State& state) : server_(server), state_(state) {}

  // SelectCell, DrawFrame, SetFormat, WriteValue; the results are not looked at, since a failed
  // call has shown its message already.
  void WriteCell(int column, int row, std::string_view text, int horizontal, int fill);
  // MergeRange(address), DrawFrame, SetFormat, WriteValue.
  void WriteMergedCell(std::string_view address, std::string_view text, int horizontal, int fill);

  void WriteHeading();
  // The two heading rows of object n's block at rows r and r+1; returns r+2.
  int WriteObjectHeader(int r, int n);
  // One row per valid cell of object n from row r on; returns the row after them, or 0 when the
  // model has no layout for its results (before anything is written for that cell).
  int WriteObjectResults(int r, int n);
  void WriteTg50Row(int n, int c, const RecordWork& record, int r);
  void WriteMx41Row(int n, int c, const RecordWork& record, int r);

 private:
  void WriteRowStart(int n, int c, int r);

  ExServer& server_;
  const State& state_;
};

// "C7:D7": the block of columns first..last (1 = A) on one row.
std::string RowAddress(int firstColumn, int lastColumn, int row);

}  // namespace vandrel::reports
