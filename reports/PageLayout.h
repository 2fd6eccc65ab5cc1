// How the workbook server prints a sheet: A4 landscape, narrow margins, scaled to fit every used
// column on one page wide. Rows are as tall as their largest font needs, and the pages are cut by
// manual breaks planned here, so that a heading row (a row merged across every used column)
// always starts a page together with the rows it heads. Every break is manual, planned with the
// server's own column widths: a viewer whose default font is wider prints at a smaller scale, so
// its pages hold more than planned and it keeps the plan; it never adds a break of its own.
// Internal to the server's file writer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace vandrel::reports::model {

// A4 landscape with the spreadsheet's "narrow" margins, in inches and points.
inline constexpr double kPageWidthPt = 841.89;
inline constexpr double kPageHeightPt = 595.28;
inline constexpr double kMarginLeftRightIn = 0.25;
inline constexpr double kMarginTopBottomIn = 0.75;
inline constexpr double kMarginHeaderFooterIn = 0.3;

inline constexpr double kDefaultRowHeightPt = 15.0;
// A heading row is kept with the column headings and the first row under it.
inline constexpr int kRowsKeptWithHeading = 3;

// The height a row needs for text of the given size: 4/3 of it, rounded up to the server's
// 0.75 pt steps, and never below the default row height (15 pt for 11 pt text, 18.75 pt for 14).
double RowHeightFor(int fontSize);

// The width of a column in points as the server draws it: a width in characters of the default
// 11-point font (7 pixels a digit) plus 5 pixels of padding, at 96 pixels an inch. Columns
// without a width have the default 8.43.
double ColumnWidthPt(double characters);

// The fit-to-width scale of the server: the printable width over the width of columns
// 1..lastColumn, in whole percent, between 10% and 100%.
double FitToWidthScale(const std::map<int, int32_t>& columnWidths, int lastColumn);

// The rows (from 1) before which a page breaks. rowHeights[r - 1] is the height of row r in
// points, headings the rows that must start on the page of the kRowsKeptWithHeading - 1 rows
// after them; pageHeight is what a page holds, in points of the sheet.
std::vector<int> PlanPageBreaks(const std::vector<double>& rowHeights,
                                const std::vector<int>& headings, double pageHeight);

// What a printed page holds of the sheet, in points, at the given scale.
double PrintableHeight(double scale);

}  // namespace vandrel::reports::model
