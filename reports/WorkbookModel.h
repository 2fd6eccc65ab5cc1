// The data of the in-process spreadsheet application: workbooks, sheets, cells with their values
// and formats, merged areas and column widths, in the server's own numbering and units.
// Internal to the workbook server and its file writer.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "reports/WorkbookServer.h"

namespace vandrel::reports::model {

inline constexpr int kMaxRow = 1048576;
inline constexpr int kMaxColumn = 16384;

// Constants of the server's numbering used by more than one place.
inline constexpr int32_t kLineNone = -4142;
inline constexpr int32_t kWeightThin = 2;
inline constexpr int32_t kColorAutomatic = -4105;
inline constexpr int32_t kColorNone = -4142;
inline constexpr int32_t kAlignGeneral = 1;
inline constexpr int32_t kAlignBottom = -4107;
inline constexpr int32_t kUnderlineStyleNone = -4142;

struct BorderStyle {
  int32_t lineStyle = kLineNone;
  int32_t weight = kWeightThin;
  int32_t colorIndex = kColorAutomatic;
  auto operator<=>(const BorderStyle&) const = default;
};

enum Edge { kLeft, kTop, kBottom, kRight };

struct CellStyle {
  std::array<BorderStyle, 4> borders;  // by Edge
  int32_t horizontal = kAlignGeneral;
  int32_t vertical = kAlignBottom;
  std::string fontName = "Calibri";
  int32_t fontSize = 11;
  int32_t fontColor = 0;  // the server's colour value: red + 256 green + 65536 blue
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool superscript = false;
  bool subscript = false;
  bool outline = false;
  bool shadow = false;
  int32_t underline = kUnderlineStyleNone;
  int32_t fillColorIndex = kColorNone;
  auto operator<=>(const CellStyle&) const = default;
};

using CellValue = std::variant<std::monostate, int32_t, bool, std::string>;

struct Cell {
  CellValue value;
  CellStyle style;
};

// A block of cells, rows and columns from 1, first <= last.
struct Area {
  int firstRow = 1;
  int firstColumn = 1;
  int lastRow = 1;
  int lastColumn = 1;
  bool Contains(int row, int column) const {
    return row >= firstRow && row <= lastRow && column >= firstColumn && column <= lastColumn;
  }
  bool Intersects(const Area& o) const {
    return firstRow <= o.lastRow && o.firstRow <= lastRow && firstColumn <= o.lastColumn &&
           o.firstColumn <= lastColumn;
  }
  int64_t CellCount() const {
    return int64_t{lastRow - firstRow + 1} * int64_t{lastColumn - firstColumn + 1};
  }
  bool operator==(const Area&) const = default;
};

// The merged areas of a sheet, which never overlap, by their first row and then their first
// column. A look-up touches only the areas that begin on the rows a block spans (and on as many
// rows above as the tallest area ever merged reaches), so writing a report's cells one by one
// stays linear in its size.
class MergedAreas {
 public:
  // Every area that shares a cell with `area`, row by row, left to right.
  std::vector<Area> Overlapping(const Area& area) const;
  // Calls visit(area) for each of them, in the same order, without collecting them.
  template <typename Visit>
  void ForEachOverlapping(const Area& area, Visit&& visit) const {
    const size_t last = std::min(byRow_.size(), static_cast<size_t>(std::max(area.lastRow, 0)));
    for (size_t r = static_cast<size_t>(std::max(1, area.firstRow - tallest_)); r <= last; ++r)
      for (const Area& a : byRow_[r - 1])
        if (a.Intersects(area)) visit(a);
  }
  // The area holding the cell, if any.
  const Area* At(int row, int column) const;
  void Add(const Area& area);
  void Remove(const Area& area);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  class const_iterator {
   public:
    const_iterator(const std::vector<std::vector<Area>>& rows, size_t row)
        : rows_(&rows), row_(row) {
      SkipEmpty();
    }
    const Area& operator*() const { return (*rows_)[row_][index_]; }
    const Area* operator->() const { return &**this; }
    const_iterator& operator++() {
      ++index_;
      SkipEmpty();
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    void SkipEmpty() {
      while (row_ < rows_->size() && index_ >= (*rows_)[row_].size()) {
        ++row_;
        index_ = 0;
      }
    }
    const std::vector<std::vector<Area>>* rows_;
    size_t row_;
    size_t index_ = 0;
  };
  const_iterator begin() const { return {byRow_, 0}; }
  const_iterator end() const { return {byRow_, byRow_.size()}; }

 private:
  std::vector<std::vector<Area>> byRow_;  // [first row - 1], ordered by first column
  size_t count_ = 0;
  int tallest_ = 0;  // rows below its first of any area added
};

struct Sheet {
  std::string name;
  // rows[r - 1][c - 1]; a row grows to the last column written in it.
  std::vector<std::vector<Cell>> rows;
  std::map<int, int32_t> columnWidths;
  MergedAreas merges;

  Cell& At(int row, int column);
  // Row `row`, grown to hold at least the columns up to lastColumn.
  std::vector<Cell>& Row(int row, int lastColumn);
  // The merged area holding the cell, if any.
  const Area* MergeAt(int row, int column) const;

 private:
  size_t widest_ = 0;  // columns of the widest row so far
};

struct Workbook {
  std::vector<std::shared_ptr<Sheet>> sheets;
  std::filesystem::path savedPath;
};

struct Application {
  bool running = true;
  bool visible = false;
  bool displayAlerts = true;
  int32_t sheetsInNewWorkbook = 3;
  std::vector<std::shared_ptr<Workbook>> workbooks;
  SpreadsheetOptions options;
};

// Writes the workbook to path as .xlsx through the one file writer (WriteFileAtomically), so an
// existing file is either kept whole or replaced whole. Throws SaveError with the writer's Status
// (an AutomationError) when the file cannot be written.
void SaveWorkbookFile(const Workbook& book, const std::filesystem::path& path,
                      const SpreadsheetOptions& options);

}  // namespace vandrel::reports::model
