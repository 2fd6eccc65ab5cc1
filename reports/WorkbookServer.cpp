/*
 * Serves an in-memory spreadsheet object model through the automation interface. The application
 * object hands out workbooks, workbooks hand out worksheets, and worksheets hand out ranges.
 * Ranges in turn hand out border, font and interior objects. Each of these is a ModelObject that
 * checks the member name, the argument count and the value, then writes straight into the shared
 * model. Every object holds the same Application by shared pointer, so once Quit clears running
 * all of them refuse further members. Styled writes change each cell of a block through ForCells,
 * which caps the block size and widens rows. Merged areas are filed by first row and sorted by
 * first column.
 */
#include "reports/WorkbookServer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/FileCalls.h"
#include "reports/WorkbookModel.h"

namespace vandrel::reports {

namespace model {

// Row is asked to reach this column, so the cell exists before it is indexed; rows and columns are
// 1-based, hence column - 1. Even a read through At adds storage for the cell.
Cell& Sheet::At(int row, int column) { return Row(row, column)[static_cast<size_t>(column - 1)]; }

// Grows the sheet to at least `row` rows and that row to at least `lastColumn` cells, keeping
// existing cells; both arguments must be 1 or more. The returned reference is valid until the rows
// vector itself grows again.
std::vector<Cell>& Sheet::Row(int row, int lastColumn) {
  if (rows.size() < static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row));
  auto& cells = rows[static_cast<size_t>(row - 1)];
  const auto columns = static_cast<size_t>(lastColumn);
  if (cells.size() < columns) {
    // A new row is mostly as wide as the rows before it: growing it once spares moving its cells
    // at every column a report writes from left to right.
    widest_ = std::max(widest_, columns);
    // widest_ only rises. After one row has been written out to column 12, a new row asked for
    // column 1 reserves 12 cells at once, and later resizes within that width move nothing.
    if (cells.capacity() < columns) cells.reserve(widest_);
    cells.resize(columns);
  }
  return cells;
}

const Area* Sheet::MergeAt(int row, int column) const { return merges.At(row, column); }

// Collects copies of the overlapping areas, so the caller may Add or Remove while walking the
// result, as Merge does.
std::vector<Area> MergedAreas::Overlapping(const Area& area) const {
  std::vector<Area> found;
  ForEachOverlapping(area, [&](const Area& a) { found.push_back(a); });
  return found;
}

// Looks up the merged area covering one cell by asking for overlaps with a 1x1 block. If the walk
// reports more than one, the last reported wins; nullptr means the cell lies in no merged area.
const Area* MergedAreas::At(int row, int column) const {
  const Area* found = nullptr;
  ForEachOverlapping({row, column, row, column}, [&](const Area& a) { found = &a; });
  return found;
}

// Areas are filed under their first row (1-based) and kept sorted by first column within it. An
// area with the same first row and first column replaces the stored one without raising count_.
void MergedAreas::Add(const Area& area) {
  const auto row = static_cast<size_t>(area.firstRow);
  if (byRow_.size() < row) byRow_.resize(row);
  auto& areas = byRow_[row - 1];
  const auto at =
      std::lower_bound(areas.begin(), areas.end(), area.firstColumn,
                       [](const Area& a, int column) { return a.firstColumn < column; });
  // lower_bound gives the first stored area not left of the new one: an equal first column means
  // replace, otherwise inserting there keeps the row sorted.
  if (at != areas.end() && at->firstColumn == area.firstColumn) {
    *at = area;
  } else {
    areas.insert(at, area);
    ++count_;
  }
  // tallest_ keeps the largest lastRow - firstRow ever added; Remove leaves it as it is.
  tallest_ = std::max(tallest_, area.lastRow - area.firstRow);
}

// Matches by first row and first column only. A row outside byRow_, or a row with no area at that
// column, is a no-op and count_ stays unchanged.
void MergedAreas::Remove(const Area& area) {
  const auto row = static_cast<size_t>(area.firstRow);
  if (row < 1 || row > byRow_.size()) return;
  auto& areas = byRow_[row - 1];
  const auto at = std::find_if(areas.begin(), areas.end(),
                               [&](const Area& a) { return a.firstColumn == area.firstColumn; });
  if (at == areas.end()) return;
  areas.erase(at);
  --count_;
}

}  // namespace model

namespace {

using model::Application;
using model::Area;
using model::Cell;
using model::CellStyle;
using model::Sheet;

// Per-cell writes on larger blocks are refused: the reports never need them, and the model keeps
// every cell it touches.
constexpr int64_t kMaxCellsPerWrite = int64_t{1} << 20;
// Longest string a cell value may hold; WriteValue refuses anything longer before touching a cell.
constexpr size_t kMaxTextLength = 32767;

// Every refusal in this file comes through here, with the message "member: why".
[[noreturn]] void Refuse(std::string_view member, std::string_view why) {
  throw AutomationError(std::string(member) + ": " + std::string(why));
}

// A positional integer argument. A missing argument, or one of another kind, is refused and never
// converted.
int32_t IntegerArg(std::span<const AutoValue> args, size_t i, std::string_view member) {
  if (i >= args.size()) Refuse(member, "argument missing");
  const auto* v = std::get_if<int32_t>(&args[i]);
  if (v == nullptr) Refuse(member, "an integer argument was expected");
  return *v;
}

// Arguments must match the count exactly, so extra arguments are refused just like missing ones.
void ExpectArgs(std::span<const AutoValue> args, size_t count, std::string_view member) {
  if (args.size() != count) Refuse(member, "wrong number of arguments");
}

// Only the exact alternative is accepted: a bool where an integer is expected, or the reverse, is
// refused, and KindName names what came instead.
int32_t Integer(const AutoValue& value, std::string_view member) {
  const auto* v = std::get_if<int32_t>(&value);
  if (v == nullptr) Refuse(member, "an integer was expected, not " + std::string(KindName(value)));
  return *v;
}

bool Flag(const AutoValue& value, std::string_view member) {
  const auto* v = std::get_if<bool>(&value);
  if (v == nullptr) Refuse(member, "a boolean was expected, not " + std::string(KindName(value)));
  return *v;
}

// Checks the integer against a fixed list, and the refused value is quoted in the message.
template <size_t N>
int32_t IntegerOneOf(const AutoValue& value, std::string_view member,
                     const std::array<int32_t, N>& allowed) {
  const int32_t v = Integer(value, member);
  if (std::find(allowed.begin(), allowed.end(), v) == allowed.end())
    Refuse(member, "value " + std::to_string(v) + " is not accepted");
  return v;
}

// Both bounds are inclusive: with 1 and 409, both 1 and 409 pass and 0 is refused.
int32_t IntegerIn(const AutoValue& value, std::string_view member, int32_t low, int32_t high) {
  const int32_t v = Integer(value, member);
  if (v < low || v > high) Refuse(member, "value " + std::to_string(v) + " is out of range");
  return v;
}

// Colour indexes of the palette, plus automatic and none; 0 is taken as automatic.
int32_t ColorIndex(const AutoValue& value, std::string_view member) {
  const int32_t v = Integer(value, member);
  if ((v >= 0 && v <= 56) || v == model::kColorAutomatic || v == model::kColorNone) return v;
  Refuse(member, "colour index " + std::to_string(v) + " is not known");
}

// These are the accepted values of LineStyle, Weight, HorizontalAlignment, VerticalAlignment and
// Underline. XlsxFile.cpp turns them into the file format's styles, and values it has no case for
// fall to its defaults there.
constexpr std::array<int32_t, 8> kLineStyles{1, -4115, -4118, -4119, 4, 5, 13, -4142};
constexpr std::array<int32_t, 4> kWeights{1, 2, -4138, 4};
constexpr std::array<int32_t, 8> kHorizontal{1, -4131, -4108, -4152, 5, -4130, 7, -4117};
constexpr std::array<int32_t, 5> kVertical{-4160, -4108, -4107, -4130, -4117};
constexpr std::array<int32_t, 5> kUnderlines{-4142, 2, -4119, 4, 5};

// "A1", "$B$7", "AA10:P12": column letters then row digits, one cell or two corners.
bool ParseCell(std::string_view text, int& row, int& column) {
  // A $ before the letters and another before the digits are skipped, and letters may be lower
  // case. At most four letters and eight digits are read. "$B$7" gives column 2, row 7; "AA10"
  // gives column 1*26+1 = 27, row 10.
  size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  column = 0;
  const size_t lettersStart = i;
  for (; i < text.size() && i - lettersStart < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
  }
  // With no letters, or a column beyond kMaxColumn, the text is refused. A fifth letter stops the
  // letter loop, is no digit, and so fails the end check below.
  if (i == lettersStart || column > model::kMaxColumn) return false;
  if (i < text.size() && text[i] == '$') ++i;
  row = 0;
  const size_t digitsStart = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsStart < 8; ++i)
    row = row * 10 + (text[i] - '0');
  // The whole text must be consumed, with at least one digit and a row within 1..kMaxRow, so "A0"
  // and "A1x" both fail.
  return i == text.size() && i > digitsStart && row >= 1 && row <= model::kMaxRow;
}

// Without a colon, substr(0, npos) is the whole text and the area is one cell. The corners are
// sorted, so "AA10:P12" becomes rows 10 to 12 and columns 16 to 27. "A1:" fails because its second
// part has no letters.
bool ParseAddress(std::string_view text, Area& area) {
  const size_t colon = text.find(':');
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  if (!ParseCell(text.substr(0, colon), r1, c1)) return false;
  if (colon == std::string_view::npos) {
    r2 = r1;
    c2 = c1;
  } else if (!ParseCell(text.substr(colon + 1), r2, c2)) {
    return false;
  }
  area = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

// Every object of one application; after Quit each of them refuses every member.
class ModelObject : public AutoObject {
 public:
  explicit ModelObject(std::shared_ptr<Application> app) : app_(std::move(app)) {}

  // The three entry points check running before dispatching. Derived classes override Read, Write
  // and Invoke, and pass members they do not know back to these base versions, which refuse them.
  AutoValue DoGet(std::string_view member, std::span<const AutoValue> args) final {
    CheckRunning();
    return Read(member, args);
  }
  void DoPut(std::string_view member, const AutoValue& value) final {
    CheckRunning();
    Write(member, value);
  }
  AutoValue DoCall(std::string_view member, std::span<const AutoValue> args) final {
    CheckRunning();
    return Invoke(member, args);
  }

 protected:
  virtual AutoValue Read(std::string_view member, std::span<const AutoValue>) {
    Refuse(member, "unknown property");
  }
  virtual void Write(std::string_view member, const AutoValue&) {
    Refuse(member, "unknown or read-only property");
  }
  virtual AutoValue Invoke(std::string_view member, std::span<const AutoValue>) {
    Refuse(member, "unknown method");
  }

  Application& app() { return *app_; }
  // Child objects are built with this same pointer, so every object handed out stays tied to this
  // one application.
  const std::shared_ptr<Application>& appRef() const { return app_; }

 private:
  // Quit clears running on the shared Application, so objects handed out before it refuse from
  // then on.
  void CheckRunning() const {
    if (!app_->running) throw AutomationError("the spreadsheet application has quit");
  }
  std::shared_ptr<Application> app_;
};

// The cells of `area` that a property write changes, e.g. the left column for the left edge.
template <typename Change>
void ForCells(Sheet& sheet, const Area& area, std::string_view member, Change&& change) {
  // The count is checked before any cell changes, so a block that is too large leaves the sheet
  // untouched. Each row is widened to lastColumn, which keeps the index c - 1 valid.
  if (area.CellCount() > kMaxCellsPerWrite) Refuse(member, "the range is too large");
  for (int r = area.firstRow; r <= area.lastRow; ++r) {
    std::vector<Cell>& cells = sheet.Row(r, area.lastColumn);
    for (int c = area.firstColumn; c <= area.lastColumn; ++c)
      change(cells[static_cast<size_t>(c - 1)]);
  }
}

class BorderObject final : public ModelObject {
 public:
  BorderObject(std::shared_ptr<Application> app, std::shared_ptr<Sheet> sheet, Area area,
               model::Edge edge)
      : ModelObject(std::move(app)), sheet_(std::move(sheet)), edge_(edge) {
    // The edge of the block: its first or last column, its first or last row.
    area_ = area;
    // For a block B2:D5, the left edge keeps B2:B5 and the bottom edge keeps B5:D5.
    if (edge == model::kLeft) area_.lastColumn = area.firstColumn;
    if (edge == model::kRight) area_.firstColumn = area.lastColumn;
    if (edge == model::kTop) area_.lastRow = area.firstRow;
    if (edge == model::kBottom) area_.firstRow = area.lastRow;
  }

 protected:
  void Write(std::string_view member, const AutoValue& value) override {
    // A pointer to the chosen BorderStyle field lets one loop serve all three properties, and the
    // value is checked before any cell is touched.
    int32_t model::BorderStyle::*field = nullptr;
    int32_t v = 0;
    if (SameMember(member, "LineStyle")) {
      field = &model::BorderStyle::lineStyle;
      v = IntegerOneOf(value, member, kLineStyles);
    } else if (SameMember(member, "Weight")) {
      field = &model::BorderStyle::weight;
      v = IntegerOneOf(value, member, kWeights);
    } else if (SameMember(member, "ColorIndex")) {
      field = &model::BorderStyle::colorIndex;
      v = ColorIndex(value, member);
    } else {
      return ModelObject::Write(member, value);
    }
    // Only this edge's entry of each cell's borders changes; the other edges keep their styles.
    ForCells(*sheet_, area_, member, [&](Cell& cell) { cell.style.borders[edge_].*field = v; });
  }

 private:
  std::shared_ptr<Sheet> sheet_;
  Area area_;
  model::Edge edge_;
};

class FontObject final : public ModelObject {
 public:
  FontObject(std::shared_ptr<Application> app, std::shared_ptr<Sheet> sheet, Area area)
      : ModelObject(std::move(app)), sheet_(std::move(sheet)), area_(area) {}

 protected:
  void Write(std::string_view member, const AutoValue& value) override {
    // The value is read and checked once, before ForCells runs, so a refused value changes no
    // cell.
    const auto set = [&](auto&& change) { ForCells(*sheet_, area_, member, change); };
    const auto setFlag = [&](bool CellStyle::*field) {
      const bool on = Flag(value, member);
      set([&](Cell& cell) { cell.style.*field = on; });
    };
    if (SameMember(member, "Size")) {
      const int32_t size = IntegerIn(value, member, 1, 409);
      set([&](Cell& cell) { cell.style.fontSize = size; });
    } else if (SameMember(member, "Color")) {
      const int32_t color = IntegerIn(value, member, 0, 0xFFFFFF);
      set([&](Cell& cell) { cell.style.fontColor = color; });
    } else if (SameMember(member, "Name")) {
      const auto* name = std::get_if<std::string>(&value);
      // size() counts the bytes of the string, and that count must lie between 1 and 31.
      if (name == nullptr || name->empty() || name->size() > 31)
        Refuse(member, "a font name of 1 to 31 characters was expected");
      set([&](Cell& cell) { cell.style.fontName = *name; });
    } else if (SameMember(member, "Bold")) {
      setFlag(&CellStyle::bold);
    } else if (SameMember(member, "Italic")) {
      setFlag(&CellStyle::italic);
    } else if (SameMember(member, "Strikethrough")) {
      setFlag(&CellStyle::strikethrough);
    } else if (SameMember(member, "OutlineFont")) {
      setFlag(&CellStyle::outline);
    } else if (SameMember(member, "Shadow")) {
      setFlag(&CellStyle::shadow);
    } else if (SameMember(member, "Superscript") || SameMember(member, "Subscript")) {
      // A text is raised or lowered, not both: switching one on switches the other off.
      const bool on = Flag(value, member);
      // Switching one off clears only that one; the other keeps whatever state it had.
      const bool super = SameMember(member, "Superscript");
      set([&](Cell& cell) {
        (super ? cell.style.superscript : cell.style.subscript) = on;
        if (on) (super ? cell.style.subscript : cell.style.superscript) = false;
      });
    } else if (SameMember(member, "Underline")) {
      const int32_t underline = IntegerOneOf(value, member, kUnderlines);
      set([&](Cell& cell) { cell.style.underline = underline; });
    } else {
      ModelObject::Write(member, value);
    }
  }

 private:
  std::shared_ptr<Sheet> sheet_;
  Area area_;
};

class InteriorObject final : public ModelObject {
 public:
  InteriorObject(std::shared_ptr<Application> app, std::shared_ptr<Sheet> sheet, Area area)
      : ModelObject(std::move(app)), sheet_(std::move(sheet)), area_(area) {}

 protected:
  void Write(std::string_view member, const AutoValue& value) override {
    // ColorIndex is the only writable member; every other name is refused by the base class.
    if (!SameMember(member, "ColorIndex")) return ModelObject::Write(member, value);
    const int32_t index = ColorIndex(value, member);
    ForCells(*sheet_, area_, member, [&](Cell& cell) { cell.style.fillColorIndex = index; });
  }

 private:
  std::shared_ptr<Sheet> sheet_;
  Area area_;
};

class RangeObject final : public ModelObject, public std::enable_shared_from_this<RangeObject> {
 public:
  RangeObject(std::shared_ptr<Application> app, std::shared_ptr<Sheet> sheet, Area area)
      : ModelObject(std::move(app)), sheet_(std::move(sheet)), area_(area) {}

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    if (SameMember(member, "Item")) {
      ExpectArgs(args, 2, member);
      // Relative to the block's top-left cell, row first.
      const int64_t row = int64_t{area_.firstRow} + IntegerArg(args, 0, member) - 1;
      const int64_t column = int64_t{area_.firstColumn} + IntegerArg(args, 1, member) - 1;
      if (row < 1 || row > model::kMaxRow || column < 1 || column > model::kMaxColumn)
        Refuse(member, "the cell lies outside the sheet");
      const int r = static_cast<int>(row), c = static_cast<int>(column);
      // Each Item call makes a fresh single-cell range; these ranges are not cached.
      return Make<RangeObject>(Area{r, c, r, c});
    }
    if (SameMember(member, "Borders")) {
      ExpectArgs(args, 1, member);
      const int32_t index = IntegerArg(args, 0, member);
      // Only 7 to 10 are taken. index - 7 serves both as the Edge and as the slot in borders_,
      // giving 0 to 3.
      if (index < 7 || index > 10) Refuse(member, "only the four outer edges (7 to 10) are known");
      const auto edge = static_cast<model::Edge>(index - 7);
      return Child(borders_[edge], edge);
    }
    // Every member below takes no arguments, so an unknown member called with arguments is refused
    // for its count rather than as unknown.
    ExpectArgs(args, 0, member);
    if (SameMember(member, "Font")) return Child(font_);
    if (SameMember(member, "Interior")) return Child(interior_);
    if (SameMember(member, "Value")) {
      // Only the top-left cell's value is read, whatever the size of the block, and At grows the
      // row if it is shorter.
      Cell& cell = sheet_->At(area_.firstRow, area_.firstColumn);
      // std::visit copies whichever alternative the cell holds into an AutoValue of the same kind.
      return std::visit([](const auto& v) -> AutoValue { return v; }, cell.value);
    }
    return ModelObject::Read(member, args);
  }

  void Write(std::string_view member, const AutoValue& value) override {
    if (SameMember(member, "Value")) return WriteValue(value);
    if (SameMember(member, "ColumnWidth")) {
      // The width is stored per column number in columnWidths, with no cell limit, and is applied
      // when the sheet is saved.
      const int32_t width = IntegerIn(value, member, 0, 255);
      for (int c = area_.firstColumn; c <= area_.lastColumn; ++c) sheet_->columnWidths[c] = width;
      return;
    }
    // Both alignments share one path; the list of accepted values is chosen by the property name.
    const bool horizontal = SameMember(member, "HorizontalAlignment");
    if (horizontal || SameMember(member, "VerticalAlignment")) {
      const int32_t align = horizontal ? IntegerOneOf(value, member, kHorizontal)
                                       : IntegerOneOf(value, member, kVertical);
      ForCells(*sheet_, area_, member, [&](Cell& cell) {
        (horizontal ? cell.style.horizontal : cell.style.vertical) = align;
      });
      return;
    }
    ModelObject::Write(member, value);
  }

  AutoValue Invoke(std::string_view member, std::span<const AutoValue> args) override {
    if (!SameMember(member, "Merge")) return ModelObject::Invoke(member, args);
    ExpectArgs(args, 0, member);
    Merge();
    return {};
  }

 private:
  // A range hands out the same font, interior and border objects each time it is asked: they
  // hold nothing but the block, and a report asks for them a dozen times per cell. They live
  // inside the range and share its lifetime, so handing one out allocates nothing.
  template <typename T, typename... Extra>
  AutoRef Child(std::optional<T>& slot, Extra... extra) {
    // The child is built on first request from the range's application, sheet and block, plus the
    // edge for borders, and is then reused. shared_from_this needs the range to be owned by a
    // shared_ptr, and each RangeObject made in this file is created through make_shared.
    if (!slot) slot.emplace(appRef(), sheet_, area_, extra...);
    return AutoRef(shared_from_this(), &*slot);
  }

  template <typename T>
  AutoRef Make(const Area& area) {
    // Makes a new, uncached range on the same sheet and application.
    return std::make_shared<T>(appRef(), sheet_, area);
  }

  void WriteValue(const AutoValue& value) {
    model::CellValue cellValue;
    // Strings, integers and booleans become the cell value, and an empty AutoValue writes the
    // default-constructed CellValue. Any other kind is refused before a cell changes.
    if (const auto* text = std::get_if<std::string>(&value)) {
      if (text->size() > kMaxTextLength) Refuse("Value", "the text is too long for a cell");
      cellValue = *text;
    } else if (const auto* number = std::get_if<int32_t>(&value)) {
      cellValue = *number;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
      cellValue = *flag;
    } else if (!std::holds_alternative<std::monostate>(value)) {
      Refuse("Value", "an object is not a cell value");
    }
    // A single cell takes the value by move. A larger block copies it into each cell, within the
    // ForCells size limit.
    if (area_.CellCount() == 1)
      sheet_->At(area_.firstRow, area_.firstColumn).value = std::move(cellValue);
    else
      ForCells(*sheet_, area_, "Value", [&](Cell& cell) { cell.value = cellValue; });
    // Inside a merged area only its top-left cell holds a value.
    sheet_->merges.ForEachOverlapping(area_, [&](const Area& merged) {
      // Only cells that lie both inside the merged area and inside the written block are cleared.
      // With A1:B2 merged, writing A1:B1 keeps A1's value and clears B1.
      for (int r = merged.firstRow; r <= merged.lastRow; ++r)
        for (int c = merged.firstColumn; c <= merged.lastColumn; ++c)
          if ((r != merged.firstRow || c != merged.firstColumn) && area_.Contains(r, c))
            sheet_->At(r, c).value = {};
    });
  }

  // Merging a block that overlaps merged areas takes them in whole, as the server does; only the
  // top-left value of the result survives.
  void Merge() {
    // The limit is checked on the requested block, before any merged areas are taken in.
    if (area_.CellCount() > kMaxCellsPerWrite) Refuse("Merge", "the range is too large");
    Area merged = area_;
    auto& merges = sheet_->merges;
    // Taking an area in may make the block reach further ones.
    for (auto overlapping = merges.Overlapping(merged); !overlapping.empty();
         overlapping = merges.Overlapping(merged)) {
      for (const Area& a : overlapping) {
        merged = {std::min(merged.firstRow, a.firstRow),
                  std::min(merged.firstColumn, a.firstColumn), std::max(merged.lastRow, a.lastRow),
                  std::max(merged.lastColumn, a.lastColumn)};
        merges.Remove(a);
      }
    }
    // Merging a single cell stores nothing.
    if (merged.CellCount() == 1) return;
    // Every cell of the grown block except its top-left loses its value, including cells that came
    // only from absorbed areas.
    for (int r = merged.firstRow; r <= merged.lastRow; ++r)
      for (int c = merged.firstColumn; c <= merged.lastColumn; ++c)
        if (r != merged.firstRow || c != merged.firstColumn) sheet_->At(r, c).value = {};
    // The result is filed under its own first row, which may lie above the requested block's first
    // row.
    merges.Add(merged);
  }

  std::shared_ptr<Sheet> sheet_;
  Area area_;
  std::array<std::optional<BorderObject>, 4> borders_;  // by Edge
  std::optional<FontObject> font_;
  std::optional<InteriorObject> interior_;
};

class WorksheetObject final : public ModelObject {
 public:
  WorksheetObject(std::shared_ptr<Application> app, std::shared_ptr<Sheet> sheet)
      : ModelObject(std::move(app)), sheet_(std::move(sheet)) {}

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    // The whole-sheet range is cached per WorksheetObject. Worksheets.Item makes a new
    // WorksheetObject on each call, so the cache lasts only as long as the caller keeps the
    // worksheet object.
    if (SameMember(member, "Cells")) {
      ExpectArgs(args, 0, member);
      // One object for the whole sheet, asked for before every cell a report writes.
      if (!cells_)
        cells_ = std::make_shared<RangeObject>(appRef(), sheet_,
                                               Area{1, 1, model::kMaxRow, model::kMaxColumn});
      return cells_;
    }
    if (SameMember(member, "Range")) {
      ExpectArgs(args, 1, member);
      const auto* address = std::get_if<std::string>(&args[0]);
      Area area;
      // Addresses follow ParseCell and ParseAddress; a missing string or unreadable text is
      // refused.
      if (address == nullptr || !ParseAddress(*address, area)) Refuse(member, "not a cell address");
      // Each Range call makes a new range, whose own child cache starts empty.
      return std::make_shared<RangeObject>(appRef(), sheet_, area);
    }
    if (SameMember(member, "Name")) return sheet_->name;
    return ModelObject::Read(member, args);
  }

 private:
  std::shared_ptr<Sheet> sheet_;
  AutoRef cells_;
};

// Item(n) from 1 and Count of a list of model items, each wrapped on the way out.
template <typename Item, typename Wrap>
AutoValue ReadCollection(std::string_view member, std::span<const AutoValue> args,
                         const std::vector<std::shared_ptr<Item>>& items, Wrap&& wrap) {
  // Count is the list size as an int32; Item indexes are 1-based.
  if (SameMember(member, "Count")) {
    ExpectArgs(args, 0, member);
    return static_cast<int32_t>(items.size());
  }
  if (!SameMember(member, "Item")) Refuse(member, "unknown property");
  ExpectArgs(args, 1, member);
  const int32_t index = IntegerArg(args, 0, member);
  // An index of 0, a negative index, or one beyond Count is refused. The wrapper is made anew on
  // every Item call.
  if (index < 1 || static_cast<size_t>(index) > items.size()) Refuse(member, "no such item");
  return wrap(items[static_cast<size_t>(index - 1)]);
}

class WorksheetsObject final : public ModelObject {
 public:
  WorksheetsObject(std::shared_ptr<Application> app, std::shared_ptr<model::Workbook> book)
      : ModelObject(std::move(app)), book_(std::move(book)) {}

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    return ReadCollection(member, args, book_->sheets, [&](const std::shared_ptr<Sheet>& sheet) {
      return AutoValue(std::make_shared<WorksheetObject>(appRef(), sheet));
    });
  }

 private:
  std::shared_ptr<model::Workbook> book_;
};

class WorkbookObject final : public ModelObject {
 public:
  WorkbookObject(std::shared_ptr<Application> app, std::shared_ptr<model::Workbook> book)
      : ModelObject(std::move(app)), book_(std::move(book)) {}

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    // Worksheets returns a new collection object on each request, over the same model workbook.
    if (!SameMember(member, "Worksheets")) return ModelObject::Read(member, args);
    ExpectArgs(args, 0, member);
    return std::make_shared<WorksheetsObject>(appRef(), book_);
  }

  AutoValue Invoke(std::string_view member, std::span<const AutoValue> args) override {
    if (!SameMember(member, "SaveAs")) return ModelObject::Invoke(member, args);
    ExpectArgs(args, 1, member);
    const auto* text = std::get_if<std::string>(&args[0]);
    if (text == nullptr) Refuse(member, "a file path was expected");
    // The server has no folder of its own to put a bare name in.
    const std::filesystem::path path = filecalls::PathFromText(*text);
    // A relative path, or a bare file name, is refused before anything is written.
    if (!path.is_absolute()) Refuse(member, "a full path was expected, not \"" + *text + "\"");
    // SaveWorkbookFile throws on failure, so savedPath is set only after a successful save, and
    // Show opens only such workbooks.
    model::SaveWorkbookFile(*book_, path, app().options);
    book_->savedPath = path;
    return {};
  }

 private:
  std::shared_ptr<model::Workbook> book_;
};

class WorkbooksObject final : public ModelObject {
 public:
  using ModelObject::ModelObject;

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    return ReadCollection(member, args, app().workbooks,
                          [&](const std::shared_ptr<model::Workbook>& book) {
                            return AutoValue(std::make_shared<WorkbookObject>(appRef(), book));
                          });
  }

  AutoValue Invoke(std::string_view member, std::span<const AutoValue> args) override {
    if (!SameMember(member, "Add")) return ModelObject::Invoke(member, args);
    ExpectArgs(args, 0, member);
    auto book = std::make_shared<model::Workbook>();
    // Sheets are numbered from 1 to sheetsInNewWorkbook, which Write keeps between 1 and 255.
    for (int32_t n = 1; n <= app().sheetsInNewWorkbook; ++n) {
      auto sheet = std::make_shared<Sheet>();
      sheet->name = "Лист" + std::to_string(n);
      book->sheets.push_back(std::move(sheet));
    }
    // The book is appended before it is returned, so Count and Item see it at once.
    app().workbooks.push_back(book);
    return std::make_shared<WorkbookObject>(appRef(), std::move(book));
  }
};

class ApplicationObject final : public ModelObject {
 public:
  using ModelObject::ModelObject;

 protected:
  AutoValue Read(std::string_view member, std::span<const AutoValue> args) override {
    // No application property takes arguments, and the count is checked before the name.
    ExpectArgs(args, 0, member);
    if (SameMember(member, "Workbooks")) return std::make_shared<WorkbooksObject>(appRef());
    if (SameMember(member, "SheetsInNewWorkbook")) return app().sheetsInNewWorkbook;
    if (SameMember(member, "DisplayAlerts")) return app().displayAlerts;
    if (SameMember(member, "Visible")) return app().visible;
    return ModelObject::Read(member, args);
  }

  void Write(std::string_view member, const AutoValue& value) override {
    if (SameMember(member, "SheetsInNewWorkbook")) {
      app().sheetsInNewWorkbook = IntegerIn(value, member, 1, 255);
    } else if (SameMember(member, "DisplayAlerts")) {
      app().displayAlerts = Flag(value, member);
    } else if (SameMember(member, "Visible")) {
      Show(Flag(value, member));
    } else {
      ModelObject::Write(member, value);
    }
  }

  AutoValue Invoke(std::string_view member, std::span<const AutoValue> args) override {
    if (!SameMember(member, "Quit")) return ModelObject::Invoke(member, args);
    ExpectArgs(args, 0, member);
    // Objects already handed out keep their own pointers to workbooks and sheets, but they refuse
    // every member through CheckRunning.
    app().running = false;
    app().workbooks.clear();
    return {};
  }

 private:
  // Showing the application shows its saved workbooks in the desktop's spreadsheet program. A
  // workbook that was never saved has nothing to show.
  void Show(bool visible) {
    // Workbooks are opened only on a change from hidden to visible, so setting true a second time
    // opens nothing, and without an open callback nothing is opened at all. If opening fails, the
    // refusal comes before visible is set, so a later true tries again; books opened earlier in
    // the loop stay open.
    if (visible && !app().visible) {
      for (const auto& book : app().workbooks) {
        if (book->savedPath.empty()) continue;
        if (app().options.open && !app().options.open(book->savedPath))
          Refuse("Visible", "could not open " + filecalls::PathText(book->savedPath));
      }
    }
    app().visible = visible;
  }
};

}  // namespace

AutomationFactory InProcessSpreadsheet(SpreadsheetOptions options) {
  // The factory keeps one copy of the options, and each application it creates gets its own fresh
  // Application with a copy of them.
  return [options = std::move(options)](std::string_view progId) -> AutoRef {
    if (!SameMember(progId, "Excel.Application"))
      throw AutomationError("no application is registered as " + std::string(progId));
    auto app = std::make_shared<Application>();
    app->options = options;
    return std::make_shared<ApplicationObject>(std::move(app));
  };
}

unsigned PaletteColor(int colorIndex) {
  static constexpr std::array<unsigned, 56> kPalette{
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
  // Indexes outside 1..56, such as 0 or the automatic and none values, give 0; index n reads entry
  // n - 1 of the table.
  if (colorIndex < 1 || colorIndex > 56) return 0;
  return kPalette[static_cast<size_t>(colorIndex - 1)];
}

}  // namespace vandrel::reports
