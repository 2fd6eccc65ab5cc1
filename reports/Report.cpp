#include "reports/Report.h"

#include <string>
#include <system_error>

#include "data/CellResult.h"
#include "data/Cp1251.h"
#include "data/FormatText.h"
#include "files/FileCalls.h"

namespace vandrel::reports {

namespace {

// Every cell of a report: medium continuous frame in the automatic colour, centred vertically,
// bold 14-point "System" font (selector 0) in black with the outline effect (0), no underline.
constexpr int kFrameColor = 0;
constexpr int kFontSize = 14;
constexpr int kFontSystem = 0;
constexpr int kFontBlack = 0;
constexpr int kBold = 1;
constexpr int kEffectOutline = 0;

constexpr int kFillNone = 0;
constexpr int kFillBlock = 20;
constexpr int kFillHeading = 40;

constexpr int kLastColumn = 16;

constexpr std::string_view kExtension = ".xlsx";

// A character no file name may hold on the desktops the reports are opened on.
bool ForbiddenInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

std::string Utf8(std::string_view cp1251) { return Cp1251ToUtf8(cp1251); }

}  // namespace

std::string RowAddress(int firstColumn, int lastColumn, int row) {
  const auto letter = [](int column) {
    return std::string(1, static_cast<char>('A' + column - 1));
  };
  const std::string r = std::to_string(row);
  return letter(firstColumn) + r + ":" + letter(lastColumn) + r;
}

bool ObjectHasResults(const MeasurementStore& store, int object) {
  RecordWork work;
  for (int c = 1; c <= kCellCount; ++c)
    if (DecodeRecord(store.CellRecord(object, c), work)) return true;
  return false;
}

void ReportSheet::WriteCell(int column, int row, std::string_view text, int horizontal, int fill) {
  server_.SelectCell(column, row);
  server_.DrawFrame(kWeightMedium, kLineContinuous, kFrameColor);
  server_.SetFormat(horizontal, kAlignCenter, kFontSize, fill, kFontSystem, kFontBlack, kBold,
                    kEffectOutline, kUnderlineNone);
  server_.WriteValue(std::string(text));
}

void ReportSheet::WriteMergedCell(std::string_view address, std::string_view text, int horizontal,
                                  int fill) {
  server_.MergeRange(address);
  server_.DrawFrame(kWeightMedium, kLineContinuous, kFrameColor);
  server_.SetFormat(horizontal, kAlignCenter, kFontSize, fill, kFontSystem, kFontBlack, kBold,
                    kEffectOutline, kUnderlineNone);
  server_.WriteValue(std::string(text));
}

void ReportSheet::WriteHeading() {
  const DeviceIdentity& id = state_.Identity;
  WriteMergedCell("A1:B1", "Тип прибора:", kAlignLeft, kFillNone);
  WriteCell(3, 1, Utf8(id.Model), kAlignCenter, kFillHeading);
  WriteMergedCell("A2:B2", "Серийный номер:", kAlignLeft, kFillNone);
  WriteCell(3, 2, Utf8(id.Serial1) + "   " + Utf8(id.Serial2), kAlignCenter, kFillNone);
}

int ReportSheet::WriteObjectHeader(int r, int n) {
  WriteMergedCell(RowAddress(1, kLastColumn, r),
                  "Объект №: " + std::to_string(n) + " - " + Utf8(state_.Store.ObjectName(n)),
                  kAlignCenter, kFillBlock);
  WriteCell(1, r + 1, "№ Ячейки", kAlignCenter, kFillHeading);
  WriteCell(2, r + 1, "Имя ячейки", kAlignCenter, kFillHeading);
  WriteMergedCell(RowAddress(3, 4, r + 1), "Режим измерения", kAlignCenter, kFillHeading);
  WriteMergedCell(RowAddress(5, kLastColumn, r + 1), "Результат измерения", kAlignCenter,
                  kFillHeading);
  return r + 2;
}

int ReportSheet::WriteObjectResults(int r, int n) {
  RecordWork work;
  const ResultDecoder decoder = DecoderForModel(state_.Identity.Model);
  for (int c = 1; c <= kCellCount; ++c) {
    if (!DecodeRecord(state_.Store.CellRecord(n, c), work)) continue;
    switch (decoder) {
      case ResultDecoder::Earth:
        WriteTg50Row(n, c, work, r);
        break;
      case ResultDecoder::Insulation:
        WriteMx41Row(n, c, work, r);
        break;
      case ResultDecoder::None:
        return 0;
    }
    ++r;
  }
  return r;
}

std::string ReportFileName(const State& state, bool wholeDevice, const std::tm& t) {
  const DeviceIdentity& id = state.Identity;
  std::string name = "Отчет_" + Utf8(id.Model) + "_" + Utf8(id.Serial1) + Utf8(id.Serial2) + "_";
  if (!wholeDevice) {
    const int n = state.Grid.SelectedObject;
    name += "Объект_№" + std::to_string(n) + "_" + Utf8(state.Store.ObjectName(n)) + "_";
  }
  name += FormatText("%d-%02d_%d-%02d-%04d", t.tm_hour, t.tm_min, t.tm_mday, t.tm_mon + 1,
                     t.tm_year + 1900);
  name += kExtension;
  // Bytes of multi-byte UTF-8 characters are all above 0x7F, so this never splits one.
  for (char& c : name)
    if (ForbiddenInFileName(static_cast<unsigned char>(c))) c = '_';
  return name;
}

namespace {

constexpr int kMaxCopiesAMinute = 999;

std::string ReportPath(const State& state, const ReportSetup& setup, bool wholeDevice) {
  if (!setup.outputPath.empty()) return filecalls::PathText(setup.outputPath);
  std::tm now{};
  if (setup.localTime) {
    now = setup.localTime();
  } else {
    const std::time_t t = std::time(nullptr);
    localtime_r(&t, &now);
  }
  const std::string name = ReportFileName(state, wholeDevice, now);
  if (setup.documentsFolder.empty()) return name;
  // The name has minutes only: a second report of the same instrument within the same minute is
  // saved as "NAME (2).xlsx" (then 3, ...), never over the first.
  const std::string stem = name.substr(0, name.size() - kExtension.size());
  for (int copy = 1; copy <= kMaxCopiesAMinute; ++copy) {
    const std::string candidate =
        copy == 1 ? name : stem + " (" + std::to_string(copy) + ")" + std::string(kExtension);
    const std::filesystem::path path = setup.documentsFolder / filecalls::PathFromText(candidate);
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) return filecalls::PathText(path);
  }
  // Every name is taken (or the folder cannot be looked into): the save says what is wrong.
  return filecalls::PathText(setup.documentsFolder / filecalls::PathFromText(name));
}

}  // namespace

Result<std::filesystem::path> MakeReport(const State& state, const ReportSetup& setup,
                                         bool wholeDevice) {
  ExServer server(setup.createServer, setup.dialogs, setup.wait);
  server.started = false;
  const auto giveUp = [&](Status status) {
    server.QuitServer();
    return status;
  };
  const Status notMade = Status::Error(StatusCode::kGaveUp, "Отчет не создан");
  if (!server.StartServer()) return giveUp(notMade);
  if (!server.NewWorkbook(1)) return giveUp(notMade);

  // Column B holds a cell name of up to 20 characters in the report's bold 14-point font: about
  // 32 widths of a digit of the sheet's default font, so that it neither is cut by the next
  // column nor runs into an empty one.
  static constexpr int kWidths[kLastColumn] = {15, 32, 30, 15, 15, 15, 15, 15,
                                               15, 15, 15, 15, 15, 15, 15, 15};
  for (int column = 1; column <= kLastColumn; ++column) {
    server.SelectCell(column, 1);
    server.SetColumnWidth(kWidths[column - 1]);
  }

  ReportSheet sheet(server, state);
  sheet.WriteHeading();
  int row = 4;
  if (wholeDevice) {
    for (int n = 1; n <= kObjectCount; ++n) {
      if (!ObjectHasResults(state.Store, n)) continue;
      const int r = sheet.WriteObjectResults(sheet.WriteObjectHeader(row, n), n);
      if (r == 0) {
        row = 0;
        break;
      }
      row = r + 1;
    }
  } else {
    const int n = state.Grid.SelectedObject;
    row = sheet.WriteObjectResults(sheet.WriteObjectHeader(4, n), n);
  }

  if (row == 0) return giveUp(notMade);
  if (setup.completeOnly && server.failures > 0) return giveUp(notMade);
  if (setup.outputPath.empty() && !setup.documentsFolder.empty()) {
    // The documents folder is made when missing; if that fails, the save says so.
    std::error_code ignored;
    std::filesystem::create_directories(setup.documentsFolder, ignored);
  }
  const std::string path = ReportPath(state, setup, wholeDevice);
  Status saved = server.SaveWorkbook(path);
  if (saved) {
    // The file is there even when nothing on this computer can open it: say where it is.
    if (server.ShowServerQuietly()) return filecalls::PathFromText(path);
    const std::string where =
        "Отчет сохранен в файл:\n" + filecalls::ShownPath(filecalls::PathFromText(path));
    setup.dialogs.Message({}, where, MessageIcon::Information, MessageButtons::Ok);
    return giveUp(Status::Error(StatusCode::kNotShown, where));
  }
  // The application is shown all the same, with the workbook that could not be saved.
  if (!server.ShowServer()) server.QuitServer();
  return saved;
}

}  // namespace vandrel::reports
