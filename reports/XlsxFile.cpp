// Writing a workbook of the model as an Office Open XML file with libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "files/AtomicFile.h"
#include "files/FileCalls.h"
#include "reports/PageLayout.h"
#include "reports/WorkbookModel.h"

namespace vandrel::reports::model {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kPaperA4 = 9;

// Every library failure surfaces as AutomationError naming the target path, never the temporary
// file the library writes.
[[noreturn]] void Fail(const fs::path& path, std::string_view why) {
  throw AutomationError("cannot save " + filecalls::PathText(path) + ": " + std::string(why));
}

// libxlsxwriter reads colour 0 as "not set"; black has its own value.
lxw_color_t Rgb(unsigned rgb) { return rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb; }

// The server's colour value holds red in its low byte.
lxw_color_t FontRgb(int32_t color) {
  // The red and blue bytes swap places, so 0x123456 becomes 0x563412 and 0x0000FF becomes
  // 0xFF0000.
  const auto c = static_cast<unsigned>(color);
  return Rgb((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
}

// Only palette indexes give a colour; 0 and the automatic and none values leave the format's
// default.
bool PaletteIndex(int32_t index) { return index >= 1 && index <= 56; }

// Line style and weight together give one of the file format's border styles; a heavier weight
// gives the medium variant where the format has one, so medium lines stay medium.
uint8_t BorderStyleOf(const BorderStyle& border) {
  // Weight 4 is tested before heavy, which also holds 4. So line style 1 with weight 4 is thick,
  // with -4138 medium, with 1 hair and with 2 thin. The other line styles have no hair or thick
  // variant. -4142 and any unlisted value give no border.
  const bool hair = border.weight == 1;
  const bool heavy = border.weight == -4138 || border.weight == 4;
  switch (border.lineStyle) {
    case 1:
      return hair                 ? LXW_BORDER_HAIR
             : border.weight == 4 ? LXW_BORDER_THICK
             : heavy              ? LXW_BORDER_MEDIUM
                                  : LXW_BORDER_THIN;
    case -4115:
      return heavy ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case -4118:
      return LXW_BORDER_DOTTED;
    case -4119:
      return LXW_BORDER_DOUBLE;
    case 4:
      return heavy ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case 5:
      return heavy ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case 13:
      return LXW_BORDER_SLANT_DASH_DOT;
    default:
      return LXW_BORDER_NONE;
  }
}

// Value 1, and any value not listed, gives LXW_ALIGN_NONE, so FillFormat then sets no horizontal
// alignment.
uint8_t HorizontalOf(int32_t align) {
  switch (align) {
    case -4131:
      return LXW_ALIGN_LEFT;
    case -4108:
      return LXW_ALIGN_CENTER;
    case -4152:
      return LXW_ALIGN_RIGHT;
    case 5:
      return LXW_ALIGN_FILL;
    case -4130:
      return LXW_ALIGN_JUSTIFY;
    case 7:
      return LXW_ALIGN_CENTER_ACROSS;
    case -4117:
      return LXW_ALIGN_DISTRIBUTED;
    default:
      return LXW_ALIGN_NONE;
  }
}

// -4107 is accepted by the server and lands in the default case here, like any unlisted value.
uint8_t VerticalOf(int32_t align) {
  switch (align) {
    case -4160:
      return LXW_ALIGN_VERTICAL_TOP;
    case -4108:
      return LXW_ALIGN_VERTICAL_CENTER;
    case -4130:
      return LXW_ALIGN_VERTICAL_JUSTIFY;
    case -4117:
      return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
      return LXW_ALIGN_NONE;  // bottom, the file format's default
  }
}

// -4142, and any unlisted value, gives no underline.
uint8_t UnderlineOf(int32_t underline) {
  switch (underline) {
    case 2:
      return LXW_UNDERLINE_SINGLE;
    case -4119:
      return LXW_UNDERLINE_DOUBLE;
    case 4:
      return LXW_UNDERLINE_SINGLE_ACCOUNTING;
    case 5:
      return LXW_UNDERLINE_DOUBLE_ACCOUNTING;
    default:
      return LXW_UNDERLINE_NONE;
  }
}

void FillFormat(lxw_format* f, const CellStyle& s) {
  using SetStyle = void (*)(lxw_format*, uint8_t);
  using SetColor = void (*)(lxw_format*, lxw_color_t);
  // These setter tables are indexed by the same edge number as borders, so their order has to
  // follow the Edge values.
  static constexpr SetStyle kSetStyle[] = {format_set_left, format_set_top, format_set_bottom,
                                           format_set_right};
  static constexpr SetColor kSetColor[] = {format_set_left_color, format_set_top_color,
                                           format_set_bottom_color, format_set_right_color};
  for (size_t edge = 0; edge < s.borders.size(); ++edge) {
    const uint8_t style = BorderStyleOf(s.borders[edge]);
    // A border with no style is skipped entirely, colour included, and a colour outside the
    // palette keeps the library's default.
    if (style == LXW_BORDER_NONE) continue;
    kSetStyle[edge](f, style);
    if (PaletteIndex(s.borders[edge].colorIndex))
      kSetColor[edge](f, Rgb(PaletteColor(s.borders[edge].colorIndex)));
  }
  // Both alignments go through format_set_align; LXW_ALIGN_NONE means the value was left at its
  // default.
  if (const uint8_t h = HorizontalOf(s.horizontal); h != LXW_ALIGN_NONE) format_set_align(f, h);
  if (const uint8_t v = VerticalOf(s.vertical); v != LXW_ALIGN_NONE) format_set_align(f, v);
  // Font name and size are written for every style that gets a format, even when they are the
  // model's defaults.
  format_set_font_name(f, s.fontName.c_str());
  format_set_font_size(f, s.fontSize);
  // A fontColor of 0 writes no colour at all.
  if (s.fontColor != 0) format_set_font_color(f, FontRgb(s.fontColor));
  if (s.bold) format_set_bold(f);
  if (s.italic) format_set_italic(f);
  if (s.strikethrough) format_set_font_strikeout(f);
  if (s.superscript) format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
  // If both flags are set, subscript is written second.
  if (s.subscript) format_set_font_script(f, LXW_FONT_SUBSCRIPT);
  // Outline lettering is kept in the model but not drawn: hollow letters are hard to read, and
  // the spreadsheet program our users know does not draw it either.
  if (s.shadow) format_set_font_shadow(f);
  if (const uint8_t u = UnderlineOf(s.underline); u != LXW_UNDERLINE_NONE)
    format_set_underline(f, u);
  if (PaletteIndex(s.fillColorIndex)) {
    // Interior colour is drawn as a solid pattern whose background is the palette colour.
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, Rgb(PaletteColor(s.fillColorIndex)));
  }
}

class XlsxBuilder {
 public:
  // The library writes to `file`, the temporary; `target` appears only in error messages. A failed
  // start throws while book_ is still null.
  XlsxBuilder(const fs::path& file, const fs::path& target) : target_(target) {
    book_ = workbook_new(filecalls::PathText(file).c_str());
    if (book_ == nullptr) Fail(target_, "the workbook could not be started");
  }
  XlsxBuilder(const XlsxBuilder&) = delete;
  XlsxBuilder& operator=(const XlsxBuilder&) = delete;
  // A builder left behind by an exception still closes its workbook here.
  ~XlsxBuilder() {
    if (book_ != nullptr) workbook_close(book_);
  }

  void AddSheet(const Sheet& sheet) {
    lxw_worksheet* ws = workbook_add_worksheet(book_, sheet.name.c_str());
    if (ws == nullptr) Fail(target_, "the sheet \"" + sheet.name + "\" could not be added");
    // Each width goes to a single column, converted from 1-based to 0-based.
    for (const auto& [column, width] : sheet.columnWidths)
      Check(worksheet_set_column(ws, Col(column), Col(column), width, nullptr));
    // The merge writes its cells first; the cells written below then replace them.
    for (const Area& a : sheet.merges)
      Check(worksheet_merge_range(ws, Row(a.firstRow), Col(a.firstColumn), Row(a.lastRow),
                                  Col(a.lastColumn), "", nullptr));
    // Every stored cell is visited; WriteCell skips empty cells that have the default style.
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      const auto& cells = sheet.rows[r];
      for (size_t c = 0; c < cells.size(); ++c) WriteCell(ws, r, c, cells[c]);
    }
    SetUpPages(ws, sheet);
  }

  void Close() {
    lxw_workbook* book = book_;
    // book_ is cleared before the close is checked, so a failing close is not repeated by the
    // destructor.
    book_ = nullptr;
    Check(workbook_close(book));
  }

 private:
  // The model counts from 1 and the library from 0.
  static lxw_row_t Row(int row) { return static_cast<lxw_row_t>(row - 1); }
  static lxw_col_t Col(int column) { return static_cast<lxw_col_t>(column - 1); }

  // A4 landscape, fitted to one page wide, footer "Стр. P из N"; rows as tall as their largest
  // font, and the page breaks of PlanPageBreaks.
  void SetUpPages(lxw_worksheet* ws, const Sheet& sheet) {
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, kPaperA4);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_set_margins(ws, kMarginLeftRightIn, kMarginLeftRightIn, kMarginTopBottomIn,
                          kMarginTopBottomIn);
    worksheet_center_horizontally(ws);
    lxw_header_footer_options footer{};
    footer.margin = kMarginHeaderFooterIn;
    Check(worksheet_set_footer_opt(ws, "&CСтр. &P из &N", &footer));

    // lastColumn is the width of the widest stored row. A heading is a one-row merged area running
    // from column 1 to that width.
    int lastColumn = 0;
    std::vector<double> heights(sheet.rows.size(), kDefaultRowHeightPt);
    for (size_t r = 0; r < sheet.rows.size(); ++r) {
      const auto& cells = sheet.rows[r];
      lastColumn = std::max(lastColumn, static_cast<int>(cells.size()));
      int fontSize = 0;
      for (const Cell& cell : cells) fontSize = std::max(fontSize, cell.style.fontSize);
      // Every row is measured, but only heights that differ from the default are written.
      heights[r] = RowHeightFor(fontSize);
      if (heights[r] != kDefaultRowHeightPt)
        Check(worksheet_set_row(ws, static_cast<lxw_row_t>(r), heights[r], nullptr));
    }
    std::vector<int> headings;
    for (const Area& a : sheet.merges)
      if (a.firstRow == a.lastRow && a.firstColumn == 1 && a.lastColumn == lastColumn)
        headings.push_back(a.firstRow);
    // The breaks come back as 1-based rows and are converted to 0-based below.
    const std::vector<int> breaks = PlanPageBreaks(
        heights, headings, PrintableHeight(FitToWidthScale(sheet.columnWidths, lastColumn)));
    if (breaks.empty()) return;
    // The file format holds so many; a longer sheet gets the viewer's own breaks after them.
    std::vector<lxw_row_t> rows;
    for (const int r : breaks)
      if (rows.size() < LXW_BREAKS_MAX) rows.push_back(static_cast<lxw_row_t>(r - 1));
    rows.push_back(0);  // ends the list
    Check(worksheet_set_h_pagebreaks(ws, rows.data()));
  }

  void Check(lxw_error error) const {
    // Any error other than LXW_NO_ERROR aborts the save, with the library's own message.
    if (error != LXW_NO_ERROR) Fail(target_, lxw_strerror(error));
  }

  lxw_format* FormatOf(const CellStyle& style) {
    // Cells side by side mostly share their style: the last one found is tried first.
    if (last_ != formats_.end() && last_->first == style) return last_->second;
    // Cells with the default style get no format and are written with the library's defaults.
    if (style == kDefault) return nullptr;
    auto [it, added] = formats_.try_emplace(style, nullptr);
    if (added) {
      // Each distinct style gets exactly one library format, made on first use and owned by the
      // library workbook.
      it->second = workbook_add_format(book_);
      if (it->second == nullptr) Fail(target_, "out of memory");
      FillFormat(it->second, style);
    }
    last_ = it;
    return it->second;
  }

  void WriteCell(lxw_worksheet* ws, size_t r, size_t c, const Cell& cell) {
    lxw_format* format = FormatOf(cell.style);
    const auto row = static_cast<lxw_row_t>(r);
    const auto col = static_cast<lxw_col_t>(c);
    // An empty cell with a style is written as a blank, so its borders and fill still appear.
    if (const auto* text = std::get_if<std::string>(&cell.value))
      Check(worksheet_write_string(ws, row, col, text->c_str(), format));
    else if (const auto* number = std::get_if<int32_t>(&cell.value))
      Check(worksheet_write_number(ws, row, col, *number, format));
    else if (const auto* flag = std::get_if<bool>(&cell.value))
      Check(worksheet_write_boolean(ws, row, col, *flag ? 1 : 0, format));
    else if (format != nullptr)
      Check(worksheet_write_blank(ws, row, col, format));
  }

  inline static const CellStyle kDefault{};
  // This refers to the caller's path, which must outlive the builder; in SaveWorkbookFile it is
  // the function's own parameter.
  const fs::path& target_;
  lxw_workbook* book_ = nullptr;
  // Keyed by the whole CellStyle, so styles that differ in any field get separate formats.
  std::map<CellStyle, lxw_format*> formats_;
  std::map<CellStyle, lxw_format*>::const_iterator last_ = formats_.end();
};

}  // namespace

void SaveWorkbookFile(const Workbook& book, const fs::path& path,
                      const SpreadsheetOptions& options) {
  const auto refuse = [&](int errorNumber) {
    throw SaveError(Status::Error(StatusCode::kIoError,
                                  FileErrorMessage("Не удалось создать файл", path, errorNumber)));
  };
  std::error_code ec;
  // A folder given by name is refused by the file writer, as every target that is not a file.
  if (path.filename().empty()) refuse(EISDIR);
  // ec absorbs errors, so a parent folder that cannot be examined is reported as missing, just
  // like an absent one.
  if (!fs::is_directory(path.parent_path(), ec)) refuse(ENOENT);

  SaveFileCalls calls = SaveFileCalls::System();
  // Only the rename call is replaced; the other file calls stay those of the system.
  if (options.rename) calls.Rename = options.rename;
  const Status saved = WriteFileAtomically(
      path,
      [&](const fs::path& temporary) {
        // The builder writes into the temporary file, and Close must finish before the lambda
        // returns so the file is complete when it is moved.
        XlsxBuilder builder(temporary, path);
        for (const auto& sheet : book.sheets) builder.AddSheet(*sheet);
        builder.Close();
        return Status::Ok();
      },
      calls);
  // A failed status from the atomic write is thrown as SaveError and carries that status.
  if (!saved) throw SaveError(saved);
}

}  // namespace vandrel::reports::model
