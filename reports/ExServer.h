// The program's only contact with the spreadsheet application: walks from the application object
// down to one worksheet, keeps a reference to each object on the way, and offers the cell-level
// operations the reports need. Every operation catches any failure of its automation calls, tells
// the user with its own fixed text and returns false; nothing escapes to the caller. The
// operation stops at the failing call, so what earlier calls set stays set.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "data/Dialogs.h"
#include "files/Status.h"
#include "reports/Automation.h"

namespace vandrel::reports {

// Waits the given time; the window keeps its events flowing meanwhile.
using Waiter = std::function<void(std::chrono::milliseconds)>;

inline constexpr std::string_view kSpreadsheetProgId = "Excel.Application";

// Values the reports pass to the server.
inline constexpr int kAlignCenter = -4108;
inline constexpr int kAlignLeft = -4131;
inline constexpr int kWeightMedium = -4138;
inline constexpr int kLineContinuous = 1;
inline constexpr int kUnderlineNone = -4142;

class ExServer {
 public:
  ExServer(AutomationFactory createServer, Dialogs& dialogs, Waiter wait);
  ExServer(const ExServer&) = delete;
  ExServer& operator=(const ExServer&) = delete;

  // Creates the application object, waits 100 ms for it to come up. False without a message when
  // already started.
  bool StartServer();
  // Makes the application visible. False without a message when not started.
  bool ShowServer();
  // ShowServer for a caller that tells the user itself what a failure means: false without a
  // message.
  bool ShowServerQuietly();
  // Quits the application. False without a message when not started; stays started on failure.
  bool QuitServer();
  // A new workbook with `sheet` sheets; the worksheet written is sheet number `sheet` of it.
  bool NewWorkbook(int sheet);
  // Column and row from 1; the column comes first here and second in the server's Item.
  bool SelectCell(int column, int row);
  // Merges the block given by its address ("A1:B1") and makes it the current range.
  bool MergeRange(std::string_view address);
  // Saves the workbook under path. On failure the message is shown as for every operation, and the
  // Status says why (the file writer's own Status when it refused the file).
  Status SaveWorkbook(std::string_view path);
  bool WriteValue(const AutoValue& value);
  // The four edges of the current range; line style and weight outside the server's lists are
  // replaced by continuous and hairline.
  bool DrawFrame(int weight, int lineStyle, int colorIndex);
  bool SetFormat(int horizontalAlignment, int verticalAlignment, int fontSize, int fillColorIndex,
                 int fontSelector, int fontColor, int style, int effect, int underline);
  bool SetColumnWidth(int width);

  // True after a successful StartServer, false again after a successful QuitServer.
  bool started = false;
  // How many operations have failed (and shown their message) so far.
  int failures = 0;

  const AutoRef& application() const { return application_; }
  const AutoRef& workbooks() const { return workbooks_; }
  const AutoRef& workbook() const { return workbook_; }
  const AutoRef& worksheets() const { return worksheets_; }
  const AutoRef& worksheet() const { return worksheet_; }
  const AutoRef& currentRange() const { return currentRange_; }

 private:
  // Runs the calls; any failure shows the message (caption "Ошибка", OK, no icon) and gives false.
  template <typename Calls>
  bool Guarded(std::string_view failureText, Calls&& calls);

  AutomationFactory createServer_;
  Dialogs& dialogs_;
  Waiter wait_;

  AutoRef application_;
  AutoRef workbooks_;
  AutoRef workbook_;
  AutoRef worksheets_;
  AutoRef worksheet_;
  AutoRef currentRange_;
};

}  // namespace vandrel::reports
