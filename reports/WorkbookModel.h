// The data of the in-process spreadsheet application: workbooks, sheets, cells with their values
// and formats, merged areas and column widths, in the server's own numbering and units.
// Internal to the workbook server and its file writer.
#pragma once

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

// The merged areas of a sheet, which never overlap, by their top-left cell. A look-up touches only
// the areas that begin on the rows a block spans (and on as many rows above as the tallest area
// ever merged reaches), so writing a report's cells one by one stays linear in its size.
class MergedAreas {
 public:
  // Every area that shares a cell with `area`, row by row, left to right.
  std::vector<Area> Overlapping(const Area& area) const;
  // The area holding the cell, if any.
  const Area* At(int row, int column) const;
  void Add(const Area& area);
  void Remove(const Area& area);
  size_t size() const { return byTopLeft_.size(); }
  bool empty() const { return byTopLeft_.empty(); }

  using Inner = std::map<std::pair<int, int>, Area>::const_iterator;
  class const_iterator {
   public:
    explicit const_iterator(Inner it) : it_(it) {}
    const Area& operator*() const { return it_->second; }
    const Area* operator->() const { return &it_->second; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    Inner it_;
  };
  const_iterator begin() const { return const_iterator(byTopLeft_.begin()); }
  const_iterator end() const { return const_iterator(byTopLeft_.end()); }

 private:
  // The areas that may overlap `area`: those beginning from `tallest_` rows above it to its end.
  std::pair<Inner, Inner> Candidates(const Area& area) const;

  std::map<std::pair<int, int>, Area> byTopLeft_;  // (first row, first column)
  int tallest_ = 0;                                // rows below its first of any area added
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
