/*
 * Drives the spreadsheet application through the late-bound AutoObject seam: start it, make a
 * workbook, pick a cell or a merged range, write values and formats to that range, then save. The
 * steps run their calls inside Guarded, which turns any exception into a false result, one more
 * counted failure and a message box with the step's text; only the quiet show skips it. The
 * objects reached are kept as members and each step builds on earlier ones: cell and range steps
 * need the worksheet from NewWorkbook, and writing and formatting need the range from SelectCell
 * or MergeRange. Only the start, show and quit steps check the started flag.
 */
#include "reports/ExServer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <utility>

namespace vandrel::reports {

namespace {

// An empty reference is an object that is not there yet: using it fails like any other call.
AutoObject& Use(const AutoRef& ref) {
  // Because this throws, a step run before the object it needs exists (SelectCell before
  // NewWorkbook, say) fails through Guarded with its usual message.
  if (!ref) throw AutomationError("the object has not been made");
  return *ref;
}

// Checks a numeric enumeration argument against the values listed below before it goes to the
// server.
template <size_t N>
bool OneOf(int value, const std::array<int, N>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Line styles: continuous, dash-dot, dash-dot-dot, slanted dash-dot, none, double, dot, dash.
constexpr std::array<int, 8> kLineStyles{1, 4, 5, 13, -4142, -4119, -4118, -4115};
// Weights: hairline, thin, thick, medium.
constexpr std::array<int, 4> kWeights{1, 2, 4, -4138};
// Horizontal alignments: general, fill, centre across selection, centre, right, left, justify,
// distributed. The vertical alignment is checked against the same list.
constexpr std::array<int, 8> kAlignments{1, 5, 7, -4108, -4152, -4131, -4130, -4117};
// Underlines: single, single accounting, double accounting, double.
constexpr std::array<int, 4> kUnderlines{2, 4, 5, -4119};

// Edges in the server's numbering: left, top, bottom, right.
constexpr std::array<int, 4> kFrameEdges{7, 8, 9, 10};

}  // namespace

ExServer::ExServer(AutomationFactory createServer, Dialogs& dialogs, Waiter wait)
    : createServer_(std::move(createServer)), dialogs_(dialogs), wait_(std::move(wait)) {}

// Any std::exception ends the step, not only AutomationError; calls made before the throw stay
// done, failures goes up by one and the step's text is shown with an OK button.
template <typename Calls>
bool ExServer::Guarded(std::string_view failureText, Calls&& calls) {
  try {
    calls();
    return true;
  } catch (const std::exception&) {
    ++failures;
    dialogs_.Message("Ошибка", failureText, MessageIcon::None, MessageButtons::Ok);
    return false;
  }
}

bool ExServer::StartServer() {
  // A second start returns false with no message and no counted failure; started is set only once
  // the object exists, so a failed start can be tried again.
  if (started) return false;
  return Guarded("Ошибка при открытии Excel", [&] {
    if (!createServer_) throw AutomationError("no spreadsheet application is registered");
    AutoRef created = createServer_(kSpreadsheetProgId);
    if (!created) throw AutomationError("the spreadsheet application did not start");
    application_ = std::move(created);
    // The short pause after creation is skipped when no waiter was given.
    if (wait_) wait_(std::chrono::milliseconds(100));
    started = true;
  });
}

bool ExServer::ShowServer() {
  if (!started) return false;
  return Guarded("Ошибка работе с Excel", [&] { Use(application_).Put("Visible", true); });
}

// The same put as ShowServer, but a failure is neither counted nor shown.
bool ExServer::ShowServerQuietly() {
  if (!started) return false;
  try {
    Use(application_).Put("Visible", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ExServer::QuitServer() {
  if (!started) return false;
  return Guarded("Ошибка при закрытии Excel", [&] {
    Use(application_).Call("Quit");
    // Cleared only after Quit returns, so a failed quit leaves the server counted as started and a
    // later QuitServer tries again.
    started = false;
  });
}

bool ExServer::NewWorkbook(int sheet) {
  return Guarded("Ошибка при создании книги", [&] {
    workbooks_ = ObjectOf(Use(application_).Get("Workbooks"), "Workbooks");
    // Set before Add so the added book is made with `sheet` sheets; the worksheet kept below is
    // the one at that same index, so NewWorkbook(3) writes to the third sheet.
    Use(application_).Put("SheetsInNewWorkbook", int32_t{sheet});
    Use(workbooks_).Call("Add");
    // The workbook kept is the one at index 1 of the collection.
    workbook_ = ObjectOf(Use(workbooks_).Get("Item", {int32_t{1}}), "Item");
    worksheets_ = ObjectOf(Use(workbook_).Get("Worksheets"), "Worksheets");
    worksheet_ = ObjectOf(Use(worksheets_).Get("Item", {int32_t{sheet}}), "Item");
  });
}

bool ExServer::SelectCell(int column, int row) {
  return Guarded("Ошибка при выборе ячейки", [&] {
    const AutoRef cells = ObjectOf(Use(worksheet_).Get("Cells"), "Cells");
    // Item takes the row first: SelectCell(2, 5) asks for Item(5, 2), row 5 of column 2. The
    // chosen cell becomes the range that later writes and formats go to.
    currentRange_ = ObjectOf(cells->Get("Item", {int32_t{row}, int32_t{column}}), "Item");
  });
}

bool ExServer::MergeRange(std::string_view address) {
  return Guarded("Ошибка обединения ячеек", [&] {
    // The merged range replaces the current range, so a value or format that follows applies to
    // the whole merged block.
    currentRange_ = ObjectOf(Use(worksheet_).Get("Range", {std::string(address)}), "Range");
    Use(currentRange_).Call("Merge");
  });
}

Status ExServer::SaveWorkbook(std::string_view path) {
  constexpr std::string_view kFailed = "Ошибка при сохранении книги";
  // Starts as a generic I/O error, is replaced below by the failure's own status and is dropped
  // when the save succeeds.
  Status status = Status::Error(StatusCode::kIoError, std::string(kFailed));
  const bool saved = Guarded(kFailed, [&] {
    try {
      // Turns off the server's own prompts, such as an overwrite confirmation, so SaveAs does not
      // wait on the user.
      Use(application_).Put("DisplayAlerts", false);
      Use(workbook_).Call("SaveAs", {std::string(path)});
    } catch (const SaveError& e) {
      status = e.status();
      throw;
    } catch (const std::exception& e) {
      status = Status::Error(StatusCode::kIoError, std::string(kFailed) + ": " + e.what());
      throw;
    }
  });
  return saved ? Status::Ok() : status;
}

bool ExServer::WriteValue(const AutoValue& value) {
  return Guarded("Ошибка при записи ячейки", [&] { Use(currentRange_).Put("Value", value); });
}

bool ExServer::DrawFrame(int weight, int lineStyle, int colorIndex) {
  // Values outside the accepted lists fall back to 1, a continuous hairline: DrawFrame(3, 2, 5)
  // sends weight 1 and style 1, and the colour index goes as given.
  const int32_t style = OneOf(lineStyle, kLineStyles) ? lineStyle : 1;
  const int32_t checkedWeight = OneOf(weight, kWeights) ? weight : 1;
  return Guarded("Ошибка при рисовании рамки", [&] {
    for (const int edge : kFrameEdges) {
      // Borders is fetched again for every put; the four edges are drawn in turn, so a failure on
      // a later edge leaves the earlier ones drawn.
      const auto border = [&] {
        return ObjectOf(Use(currentRange_).Get("Borders", {int32_t{edge}}), "Borders");
      };
      border()->Put("LineStyle", style);
      border()->Put("Weight", checkedWeight);
      border()->Put("ColorIndex", int32_t{colorIndex});
    }
  });
}

bool ExServer::SetFormat(int horizontalAlignment, int verticalAlignment, int fontSize,
                         int fillColorIndex, int fontSelector, int fontColor, int style, int effect,
                         int underline) {
  return Guarded("Ошибка при изменении параметров шрифта", [&] {
    AutoObject& range = Use(currentRange_);
    // Font is fetched anew before each put, as Borders is in DrawFrame.
    const auto font = [&] { return ObjectOf(range.Get("Font"), "Font"); };
    // An alignment not in the list is skipped and the range keeps its own; size, colours and fill
    // go unchecked.
    if (OneOf(horizontalAlignment, kAlignments))
      range.Put("HorizontalAlignment", int32_t{horizontalAlignment});
    if (OneOf(verticalAlignment, kAlignments))
      range.Put("VerticalAlignment", int32_t{verticalAlignment});
    font()->Put("Size", int32_t{fontSize});
    font()->Put("Color", int32_t{fontColor});
    // A selector of 1 picks Arial, 2 picks Times New, and any other value picks System.
    font()->Put("Name", std::string(fontSelector == 1   ? "Arial"
                                    : fontSelector == 2 ? "Times New"
                                                        : "System"));
    ObjectOf(range.Get("Interior"), "Interior")->Put("ColorIndex", int32_t{fillColorIndex});
    // Style 1 is bold, 2 is italic and 3 is both; any other value puts both false.
    font()->Put("Bold", style == 1 || style == 3);
    font()->Put("Italic", style == 2 || style == 3);
    // The cast sends negative values to the default: an effect of -1 becomes 4294967295 and sets
    // OutlineFont. Each case sets only its own property true and puts none of the others.
    switch (static_cast<unsigned>(effect)) {
      case 1:
        font()->Put("Strikethrough", true);
        break;
      case 2:
        font()->Put("Superscript", true);
        break;
      case 3:
      case 4:
        font()->Put("Subscript", true);
        break;
      case 6:
        font()->Put("Shadow", true);
        break;
      default:  // 5, 0 and everything above 6
        font()->Put("OutlineFont", true);
        break;
    }
    // Underline is put only for an accepted value; otherwise the range keeps its own.
    if (OneOf(underline, kUnderlines)) font()->Put("Underline", int32_t{underline});
  });
}

// The width goes to the current range unchecked; a refusal by the server fails the step like any
// other.
bool ExServer::SetColumnWidth(int width) {
  return Guarded("Ошибка при установке ширины столбца",
                 [&] { Use(currentRange_).Put("ColumnWidth", int32_t{width}); });
}

}  // namespace vandrel::reports
